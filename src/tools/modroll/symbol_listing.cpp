#include "tools/modroll/symbol_listing.h"

#include <algorithm>
#include <iostream>

namespace modroll {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kInitPrefix = "INIT_DECLARE_";

/// The suffix with any version numbers behind it: ".so.1.2" of "libx.so.1.2".
std::string_view suffixOf(std::string_view file) {
  for (std::string_view stem = file;;) {
    const size_t point = stem.rfind('.');
    if (point == stem.npos) return file;
    const bool versionNumber =
        point + 1 < stem.size() && stem.find_first_not_of("0123456789", point + 1) == stem.npos;
    if (!versionNumber) return file.substr(point);
    stem = stem.substr(0, point);
  }
}

void skipDriveLetter(std::string_view& text) {
  if (text.size() >= 2 && text[1] == ':') text.remove_prefix(2);
}

/// Takes the file name off the front of a line, up to the character that ends it. Of
/// "library[member]" and "library.lib:member" the member counts.
std::string_view takeFileName(std::string_view& line) {
  constexpr std::string_view kLibrary = ".lib";
  skipDriveLetter(line);
  for (;;) {
    const std::string_view name = line.substr(0, line.find_first_of(":[]"));
    line.remove_prefix(name.size());
    if (line.starts_with('[')) {
      line.remove_prefix(1);
    } else if (line.starts_with(':') && name.size() > kLibrary.size() && name.ends_with(kLibrary)) {
      line.remove_prefix(1);
      skipDriveLetter(line);
    } else {
      return name;
    }
  }
}

/// Empty when the text has fewer fields.
std::string_view fieldOf(std::string_view text, int field) {
  for (; field > 1; --field) {
    const size_t next = text.find_first_not_of(kWhiteSpace, text.find_first_of(kWhiteSpace));
    text.remove_prefix(std::min(next, text.size()));
  }
  return text.substr(0, text.find_first_of(kWhiteSpace));
}

}  // namespace

Linkage classifyModuleFile(std::string_view file) {
  const std::string_view suffix = suffixOf(file);
  if (suffix == ".o" || suffix == ".obj" || suffix == ".a" || suffix == ".lib") return Linkage::kStatic;
  if (suffix == ".so" || suffix == ".dll" || suffix.starts_with(".so.")) return Linkage::kDynamic;
  std::cerr << "modroll: unknown file type: " << suffix << " (" << file << ")\n";
  return Linkage::kUnknown;
}

std::optional<Module> extractModule(std::string_view line, int field) {
  std::string_view rest = line;
  const std::string_view file = takeFileName(rest);
  if (file.empty()) return std::nullopt;
  const Linkage linkage = classifyModuleFile(file);
  if (linkage == Linkage::kUnknown) std::cerr << "line=" << line << '\n';

  std::string_view symbol = fieldOf(rest, field);
  if (symbol.starts_with('|')) symbol.remove_prefix(1);
  if (symbol.starts_with('_')) symbol.remove_prefix(1);
  if (!symbol.starts_with(kInitPrefix)) return std::nullopt;
  return Module{linkage, std::string(symbol), std::string(file)};
}

}  // namespace modroll
