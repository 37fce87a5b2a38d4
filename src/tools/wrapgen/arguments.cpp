#include "tools/wrapgen/arguments.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

namespace wrapgen {
namespace {

bool appendArgument(Arguments arguments, size_t number, Quoting quoting, std::string& rcText) {
  const std::string_view argument = arguments[number];
  const bool quoted = quoting == Quoting::kDoubleQuotes;
  const char* problem = nullptr;
  if (argument.find('\n') != argument.npos) problem = "contains a line end";
  if (quoted && argument.find('"') != argument.npos) problem = "contains a double quote";
  if (quoted && argument.ends_with('\\')) problem = "ends with a backslash";
  if (problem) {
    std::fprintf(stderr, "Cannot pass argument %zu to the script as it %s\n", number, problem);
    return false;
  }
  const std::string_view quote = quoted ? "\"" : "";
  rcText.append(quote).append(argument).append(quote);
  return true;
}

bool appendNumberedArgument(std::string_view digits, Arguments arguments, std::string& rcText) {
  int number = INT_MAX;  // stays when the digits overflow
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  const int present = static_cast<int>(arguments.size()) - 1;
  if (number <= present) return appendArgument(arguments, number, Quoting::kNone, rcText);
  std::fprintf(stderr, "Substitution failed for argument %d as only %d are present\n", number, present);
  return false;
}

struct Reference {
  std::string_view whole;     ///< From the dollar sign on.
  std::string_view selector;  ///< "@", "*", digits, or empty when no argument is meant.
};

/// The reference at the start of a text that begins with a dollar sign and ends with a line end.
Reference parseReference(std::string_view text) {
  const bool braced = text[1] == '{';
  const size_t start = braced ? 2 : 1;
  const bool all = text[start] == '@' || text[start] == '*';
  const size_t selectorEnd = all ? start + 1 : text.find_first_not_of("0123456789", start);
  const size_t end = braced ? std::min(text.find('}'), text.size() - 2) + 1 : selectorEnd;
  return {text.substr(0, end), text.substr(start, selectorEnd - start)};
}

bool appendReference(const Reference& reference, Arguments arguments, std::string& rcText) {
  if (reference.selector == "@") return appendAllArguments(arguments, Quoting::kDoubleQuotes, rcText);
  if (reference.selector == "*") return appendAllArguments(arguments, Quoting::kNone, rcText);
  if (!reference.selector.empty()) return appendNumberedArgument(reference.selector, arguments, rcText);
  rcText += reference.whole;
  return true;
}

}  // namespace

bool appendAllArguments(Arguments arguments, Quoting quoting, std::string& rcText) {
  for (size_t number = 1; number < arguments.size(); ++number) {
    if (number > 1) rcText += ' ';
    if (!appendArgument(arguments, number, quoting, rcText)) return false;
  }
  return true;
}

bool substituteArguments(std::string_view line, Arguments arguments, std::string& rcText) {
  bool substituted = true;
  for (size_t dollar; (dollar = line.find('$')) != line.npos;) {
    rcText += line.substr(0, dollar);
    const Reference reference = parseReference(line.substr(dollar));
    substituted &= appendReference(reference, arguments, rcText);
    line.remove_prefix(dollar + reference.whole.size());
  }
  rcText += line;
  return substituted;
}

}  // namespace wrapgen
