#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orbel {

/// Field names are kept as they are in metadata files, where any text may name a field. Where a name
/// must be code, it is written this way.
///
/// The C++ member for a field: the name itself when it is an identifier that is no keyword, no macro
/// of the compiler or of the headers that generated code includes, no type that its members use (such
/// as "uint32_t"), no name reserved to them (with "__",
/// or '_' and a capital first), and does not begin with "f_"; any other name is
/// written "f_" followed by its bytes, where letters and digits stand for themselves, '_' is written
/// "__" and any other byte '_' and two lower-case hexadecimal digits. So "2024" becomes "f_2024",
/// "class" "f_class" and "f_x" "f_f__x", and two names never meet in one member.
std::string memberNameOf(std::string_view name);

/// The members of one structure, whose fields may share a name: the first field of a name gets its
/// member name, and the n-th (from 2) the escaped form above followed by "_n" and n, so that "a_b" given
/// twice gives "a_b" and "f_a__b_n2".
class MemberNames {
 public:
  std::string take(std::string_view name);

 private:
  std::map<std::string, unsigned, std::less<>> timesTaken_;
};

/// The name as the bracketed record form writes it: the name itself when it begins with a letter or
/// '_', holds only letters, digits and '_', which a reader of that form takes for a name, and does not
/// begin with "f_"; else its member name.
std::string bracketNameOf(std::string_view name);

}  // namespace orbel
