#include "utils/metadata/member_names.h"

#include <algorithm>
#include <iterator>
#include <regex>

namespace orbel {
namespace {

constexpr std::string_view kMemberPrefix = "f_";

/// The keywords and alternative tokens of C++, the names that the headers of generated code define as
/// macros, and the types that generated structures use.
constexpr std::string_view kTakenNames[] = {
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char8_t",
    "char16_t",
    "char32_t",
    "class",
    "compl",
    "concept",
    "const",
    "consteval",
    "constexpr",
    "constinit",
    "const_cast",
    "continue",
    "co_await",
    "co_return",
    "co_yield",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
    "NULL",
    "EOF",
    "BUFSIZ",
    "FILENAME_MAX",
    "FOPEN_MAX",
    "L_tmpnam",
    "TMP_MAX",
    "SEEK_SET",
    "SEEK_CUR",
    "SEEK_END",
    "offsetof",
    "errno",
    "assert",
    "DESCRIBE_FIELD_OF_CLASS",
    "DESCRIBE_OPTIONAL_FIELD_OF_CLASS",
    "DESCRIBE_NAMED_FIELD_OF_CLASS",
    "DESCRIBE_NAMED_OPTIONAL_FIELD_OF_CLASS",
    "_IOFBF",
    "_IOLBF",
    "_IONBF",
    "WEOF",
    "L_ctermid",
    "L_cuserid",
    "P_tmpdir",
    "SEEK_DATA",
    "SEEK_HOLE",
    "RENAME_EXCHANGE",
    "RENAME_NOREPLACE",
    "RENAME_WHITEOUT",
    // The types of the members, whose meaning a member of their name would change.
    "int32_t",
    "uint32_t",
    "int64_t",
    "uint64_t",
    "uint8_t",
    "VariableFixedPointValue",
    // Predefined by the compiler in its default dialect.
    "unix",
    "linux",
    "i386",
};

constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isWordByte(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

bool isIdentifier(std::string_view name) {
  return !name.empty() && !isDigit(name.front()) && std::all_of(name.begin(), name.end(), isWordByte);
}

/// The limit, constant, format and scan macros of the integer headers.
bool isIntegerMacro(std::string_view name) {
  static const std::regex kMacros(
      "(PRI|SCN)[diouxX](8|16|32|64|(LEAST|FAST)(8|16|32|64)|MAX|PTR)"
      "|U?INT(8|16|32|64|_(LEAST|FAST)(8|16|32|64)|MAX|PTR)_(MAX|MIN|C|WIDTH)"
      "|(SIZE|PTRDIFF|WCHAR|WINT|SIG_ATOMIC)_(MAX|MIN|WIDTH)");
  return std::regex_match(name.begin(), name.end(), kMacros);
}

/// Names with a double underscore, or an underscore and a capital first, belong to the compiler and its
/// library, which define many of them as macros.
bool isReserved(std::string_view name) {
  return name.find("__") != std::string_view::npos ||
         (name.size() > 1 && name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z');
}

bool keepsItsName(std::string_view name) {
  return isIdentifier(name) && !name.starts_with(kMemberPrefix) && !isReserved(name) &&
         !isIntegerMacro(name) &&
         std::find(std::begin(kTakenNames), std::end(kTakenNames), name) == std::end(kTakenNames);
}

std::string escapedMemberName(std::string_view name) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string member(kMemberPrefix);
  for (const char c : name) {
    if (c == '_') {
      member += "__";
    } else if (isLetter(c) || isDigit(c)) {
      member += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      member += {'_', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    }
  }
  return member;
}

}  // namespace

std::string memberNameOf(std::string_view name) {
  return keepsItsName(name) ? std::string(name) : escapedMemberName(name);
}

std::string MemberNames::take(std::string_view name) {
  const unsigned times = ++timesTaken_[std::string(name)];
  if (times == 1) return memberNameOf(name);
  // No escape begins with "_n", so the number is never read as part of the name, and no other name, nor
  // the same name another time, gives this member.
  return escapedMemberName(name) + "_n" + std::to_string(times);
}

std::string bracketNameOf(std::string_view name) {
  return isIdentifier(name) && !name.starts_with(kMemberPrefix) ? std::string(name) : memberNameOf(name);
}

}  // namespace orbel
