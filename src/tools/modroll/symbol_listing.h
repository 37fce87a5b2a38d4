#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/modroll/module_list.h"

namespace modroll {

/// By the file's suffix; an unknown one is reported on standard error.
Linkage classifyModuleFile(std::string_view file);

/// The module that one line of a symbol listing names, if it names one. The line begins with a file
/// name, and the symbol is in the given field, counted from 1.
std::optional<Module> extractModule(std::string_view line, int field);

}  // namespace modroll
