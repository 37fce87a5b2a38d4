#include "compiler/syntax/lexemes.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <unordered_map>

#include "compiler/syntax/tokens.h"
#include "types/values/ZEMfixed.h"

namespace orbel {
namespace {

/// Keywords and operators. No operator has more than two characters.
const std::unordered_map<std::string_view, int> kSpellings = {
    // clang-format off
    {"alias", ALIAS}, {"break", BREAK}, {"call", CALL}, {"case", CASE}, {"class", CLASS},
    {"const", CONST_KEYWORD}, {"continue", CONTINUE}, {"default", DEFAULT}, {"do", DO}, {"else", ELSE},
    {"enum", ENUM}, {"exit", EXIT}, {"extern", EXTERN}, {"external", EXTERN}, {"for", FOR}, {"from", FROM},
    {"global", GLOBAL}, {"if", IF}, {"implicit", IMPLICIT}, {"in", IN_KEYWORD},
    {"optional", OPTIONAL_KEYWORD}, {"return", RETURN}, {"send", SEND}, {"signed", SIGNED},
    {"struct", STRUCT}, {"switch", SWITCH}, {"to", TO}, {"unique", UNIQUE}, {"unsigned", UNSIGNED},
    {"volatile", VOLATILE}, {"while", WHILE},

    {"any", ANY}, {"array", ARRAY}, {"assoc", ASSOC}, {"double", DOUBLE_KEYWORD}, {"fixed", FIXED_KEYWORD},
    {"float", FLOAT_KEYWORD}, {"nlm", NLM}, {"oid", OID}, {"set", SET}, {"string", STRING},
    {"int", INT32_KEYWORD}, {"int32", INT32_KEYWORD}, {"int32_t", INT32_KEYWORD},
    {"int8", INT8_KEYWORD}, {"int8_t", INT8_KEYWORD},
    {"int16", INT16_KEYWORD}, {"int16_t", INT16_KEYWORD},
    {"int64", INT64_KEYWORD}, {"int64_t", INT64_KEYWORD},
    {"uint16", UINT16_KEYWORD}, {"uint16_t", UINT16_KEYWORD},
    {"uint32", UINT32_KEYWORD}, {"uint32_t", UINT32_KEYWORD},
    {"uint64", UINT64_KEYWORD}, {"uint64_t", UINT64_KEYWORD},

    {".", PERIOD}, {";", SEMICOLON}, {":", COLON}, {",", COMMA},
    {"{", LEFT_BRACE}, {"begin", LEFT_BRACE}, {"}", RIGHT_BRACE}, {"end", RIGHT_BRACE},
    {"[", LEFT_BRACKET}, {"]", RIGHT_BRACKET}, {"(", LEFT_PAREN}, {")", RIGHT_PAREN},

    {"==", EQUALS}, {"!=", NOT_EQUALS}, {"not_eq", NOT_EQUALS},
    {"<", LESS_THAN}, {"<=", LESS_THAN_EQUALS}, {">", GREATER_THAN}, {">=", GREATER_THAN_EQUALS},
    {"&&", AND}, {"and", AND}, {"||", OR}, {"or", OR}, {"!", NOT}, {"not", NOT},
    {"+", PLUS}, {"-", MINUS}, {"*", TIMES}, {"/", DIVIDE}, {"%", MOD}, {"mod", MOD},
    {"&", LOGICAL_AND}, {"bitand", LOGICAL_AND}, {"|", LOGICAL_OR}, {"bitor", LOGICAL_OR},
    {"^", LOGICAL_XOR}, {"xor", LOGICAL_XOR}, {"~", COMPLEMENT}, {"compl", COMPLEMENT},

    {"=", ASSIGNMENT}, {":=", ASSIGNMENT}, {"+=", PLUS_EQUALS}, {"-=", MINUS_EQUALS},
    {"*=", TIMES_EQUALS}, {"/=", DIVIDE_EQUALS}, {"%=", MOD_EQUALS},
    {"&=", LOGICAL_AND_EQUALS}, {"and_eq", LOGICAL_AND_EQUALS},
    {"|=", LOGICAL_OR_EQUALS}, {"or_eq", LOGICAL_OR_EQUALS},
    {"^=", LOGICAL_XOR_EQUALS}, {"xor_eq", LOGICAL_XOR_EQUALS},
    // clang-format on
};

constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;
constexpr uint64_t kInt32Limit = uint64_t{1} << 31;
constexpr uint64_t kUint32Limit = uint64_t{1} << 32;
constexpr uint64_t kInt64Limit = uint64_t{1} << 63;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isNameCharacter(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c == '@';
}

/// Consumes a text from the front.
struct Reader {
  std::string_view rest;

  bool skip(std::string_view prefix) {
    if (!rest.starts_with(prefix)) return false;
    rest.remove_prefix(prefix.size());
    return true;
  }

  template <class Predicate>
  std::string_view takeWhile(Predicate accepts) {
    size_t length = 0;
    while (length < rest.size() && accepts(rest[length])) ++length;
    const std::string_view taken = rest.substr(0, length);
    rest.remove_prefix(length);
    return taken;
  }

  std::string_view takeUntil(char end) {
    return takeWhile([end](char c) { return c != end; });
  }

  /// What has been consumed of the text that the reader started with.
  std::string_view consumed(std::string_view text) const { return text.substr(0, text.size() - rest.size()); }
};

template <class Number, class... Format>
std::optional<Number> parseNumber(std::string_view text, Format... format) {
  Number number{};
  if (std::from_chars(text.data(), text.data() + text.size(), number, format...).ec != std::errc()) return {};
  return number;
}

char escapedCharacter(char letter) {
  constexpr std::string_view kLetters = "abfnrtv";
  constexpr std::string_view kControls = "\a\b\f\n\r\t\v";
  const size_t index = kLetters.find(letter);
  return index == std::string_view::npos ? letter : kControls[index];
}

ZEMtype signedOrUnsigned64(uint64_t number) {
  return number < kInt64Limit ? ZEMtype(static_cast<int64_t>(number)) : ZEMtype(number);
}

ZEMtype narrowestInteger(uint64_t number) {
  if (number < kInt32Limit) return static_cast<int32_t>(number);
  return number < kUint32Limit ? ZEMtype(static_cast<uint32_t>(number)) : signedOrUnsigned64(number);
}

ZEMtype decimalValue(uint64_t magnitude, bool negative, bool isLong) {
  if (!negative) return isLong ? signedOrUnsigned64(magnitude) : narrowestInteger(magnitude);
  if (magnitude > kInt64Limit) return {};
  if (isLong || magnitude > kInt32Limit) return static_cast<int64_t>(-magnitude);
  return static_cast<int32_t>(-magnitude);
}

std::optional<Lexeme> matchHexadecimal(std::string_view text) {
  Reader in{text};
  if (!in.skip("0x")) return {};
  const std::string_view digits = in.takeWhile(isHexDigit);
  if (digits.empty()) return {};
  const bool isLong = in.skip("l") || in.skip("L");

  Lexeme literal{INTEGER_CONSTANT, in.consumed(text).size()};
  if (const auto number = parseNumber<uint64_t>(digits, kHexadecimal)) {
    literal.value = isLong ? ZEMtype(*number) : narrowestInteger(*number);
  }
  return literal;
}

std::optional<Lexeme> matchDecimal(std::string_view text) {
  Reader in{text};
  const bool negative = in.skip("-");
  const std::string_view digits = in.takeWhile(isDigit);
  if (digits.empty()) return {};
  const std::string_view written = in.consumed(text);
  const bool isLong = in.skip("l") || in.skip("L");

  Lexeme literal{INTEGER_CONSTANT, in.consumed(text).size()};
  if (const auto magnitude = parseNumber<uint64_t>(digits, kDecimal)) {
    if (isLong && (negative || *magnitude >= kInt64Limit))
      std::cerr << "IS NEGATIVE 64-bit INT: " << written << '\n';
    literal.value = decimalValue(*magnitude, negative, isLong);
  }
  return literal;
}

/// Digits, if any, a point and at least one more digit.
bool skipFraction(Reader& in) {
  in.takeWhile(isDigit);
  return in.skip(".") && !in.takeWhile(isDigit).empty();
}

std::optional<Lexeme> matchReal(std::string_view text) {
  Reader in{text};
  in.skip("-");
  if (!skipFraction(in)) return {};
  const auto number = parseNumber<double>(in.consumed(text));
  const bool isFloat = in.skip("f") || in.skip("F");

  Lexeme literal{REAL_CONSTANT, in.consumed(text).size()};
  if (number && !isFloat) literal.value = *number;
  if (number && isFloat && std::abs(*number) <= std::numeric_limits<float>::max()) {
    literal.value = static_cast<float>(*number);
  }
  return literal;
}

std::optional<Lexeme> matchFixed(std::string_view text) {
  Reader in{text};
  if (!in.skip("$") || !skipFraction(in)) return {};
  const std::string_view written = in.consumed(text);
  const std::string digits = "0" + std::string(written.substr(1));
  return Lexeme{FIXED_CONSTANT, written.size(), ZEMfixed(new ZEMfixedStorage(digits.c_str()))};
}

std::optional<Lexeme> matchCharacter(std::string_view text) {
  const auto closesAt = [text](size_t end) {
    return end < text.size() && text[end] == '\'' && text[end - 1] != '\n';
  };
  const auto constant = [](size_t end, char c) {
    return Lexeme{INTEGER_CONSTANT, end + 1, int32_t{static_cast<signed char>(c)}};
  };
  if (text.starts_with("'\\") && closesAt(3)) return constant(3, escapedCharacter(text[2]));
  if (text.starts_with('\'') && closesAt(2)) return constant(2, text[1]);
  return {};
}

std::optional<Lexeme> matchWord(std::string_view text) {
  const std::string_view word = Reader{text}.takeWhile(isNameCharacter);
  if (word.empty()) return {};
  const auto keyword = kSpellings.find(word);
  return Lexeme{keyword == kSpellings.end() ? VAR_NAME : keyword->second, word.size()};
}

std::optional<Lexeme> matchOperator(std::string_view text) {
  for (const std::string_view spelling : {text.substr(0, 2), text.substr(0, 1)}) {
    if (const auto entry = kSpellings.find(spelling); entry != kSpellings.end()) {
      return Lexeme{entry->second, spelling.size()};
    }
  }
  return {};
}

}  // namespace

std::optional<Lexeme> matchLexeme(std::string_view text) {
  // Where two of these match, the earlier one matches more.
  for (const auto match :
       {matchHexadecimal, matchReal, matchDecimal, matchFixed, matchCharacter, matchWord, matchOperator}) {
    if (auto lexeme = match(text)) return lexeme;
  }
  return {};
}

std::optional<LineMarker> matchLineMarker(std::string_view line) {
  Reader in{line};
  if (!in.skip("#line") && !in.skip("#")) return {};
  if (in.takeWhile(isBlank).empty()) return {};
  const auto number = parseNumber<uint32_t>(in.takeWhile(isDigit));
  if (!number || in.takeWhile(isBlank).empty() || !in.skip("\"")) return {};
  const std::string_view name = in.takeUntil('"');
  if (name.empty() || !in.skip("\"")) return {};
  return LineMarker{*number, name};
}

std::optional<IncludeDirective> matchInclude(std::string_view line) {
  Reader in{line};
  if (!in.skip("%include") || in.takeWhile(isBlank).empty()) return {};
  if (in.skip("\"")) return IncludeDirective{in.takeUntil('"'), false};
  if (in.skip("<")) return IncludeDirective{in.takeUntil('>'), true};
  return IncludeDirective{in.rest, false};
}

}  // namespace orbel

std::string unescapeString(std::string_view text) {
  constexpr unsigned kOctal = 8;
  std::string bytes;
  orbel::Reader in{text};
  for (bytes += in.takeUntil('\\'); in.skip("\\") && !in.rest.empty(); bytes += in.takeUntil('\\')) {
    if (const std::string_view digits = in.takeWhile(orbel::isDigit); !digits.empty()) {
      unsigned code = 0;
      for (const char digit : digits) code = code * kOctal + (digit - '0');
      bytes += static_cast<char>(code);
    } else {
      bytes += orbel::escapedCharacter(in.rest.front());
      in.rest.remove_prefix(1);
    }
  }
  return bytes;
}
