#pragma once

#include <string>
#include <string_view>

namespace orbel {

/// Field names are kept as they are in metadata files, where any text may name a field. Where a name
/// must be code, it is written this way.
///
/// The C++ member for a field: the name itself when it is an identifier that is no keyword, no macro
/// of the headers that generated code includes, and does not begin with "f_"; any other name is
/// written "f_" followed by its bytes, where letters and digits stand for themselves, '_' is written
/// "__" and any other byte '_' and two lower-case hexadecimal digits. So "2024" becomes "f_2024",
/// "class" "f_class" and "f_x" "f_f__x", and two names never meet in one member.
std::string memberNameOf(std::string_view name);

/// The name as the bracketed record form writes it: the name itself when it begins with a letter or
/// '_', holds only letters, digits and '_', which a reader of that form takes for a name, and does not
/// begin with "f_"; else its member name.
std::string bracketNameOf(std::string_view name);

}  // namespace orbel
