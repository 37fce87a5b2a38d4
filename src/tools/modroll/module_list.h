#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace modroll {

/// The values are the letters of the lines that pass from `-r` to `-g`.
enum class Linkage : char { kStatic = 'S', kDynamic = 'D', kUnknown = '?' };

struct Module {
  Linkage linkage;
  std::string symbol;
  std::string file;
};

/// Writes "LETTER SYMBOL FILE" and a line end.
void writeModuleLine(const Module& module, std::ostream& out);

/// Reads such a line back; a bad one is reported on standard error.
std::optional<Module> parseModuleLine(std::string_view line);

/// Writes the C++ source that defines `moduleList` and `moduleFiles`.
void writeModuleList(std::span<const Module> modules, std::ostream& out);

}  // namespace modroll
