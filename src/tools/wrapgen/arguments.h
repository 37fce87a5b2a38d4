#pragma once

// Puts a script's arguments into rc lines. The rc language has no escapes, so an argument that would
// end its line or its quotes is refused with a message.

#include <span>
#include <string>
#include <string_view>

namespace wrapgen {

/// The script's path, which is argument 0, and the words after it.
using Arguments = std::span<const char* const>;

enum class Quoting { kNone, kDoubleQuotes };

/// Appends arguments 1 and up, separated by blanks.
[[nodiscard]] bool appendAllArguments(Arguments arguments, Quoting quoting, std::string& rcText);

/// Appends one line, which ends with its line end, with $N, $* and $@ (or ${N}, ...) replaced. Any
/// other reference is left for the environment.
[[nodiscard]] bool substituteArguments(std::string_view line, Arguments arguments, std::string& rcText);

}  // namespace wrapgen
