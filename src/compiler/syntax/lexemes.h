#pragma once

// The spelling of tokens. Each matcher looks at the start of a text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/values/ZEMtype.h"

/// Resolves the backslash escapes of a string literal.
std::string unescapeString(std::string_view text);

namespace orbel {

struct Lexeme {
  int token;
  size_t length;
  ZEMtype value = {};  ///< Of a literal; nil for a number that no kind can hold.
};

/// The longest keyword, name, number, character constant or operator.
std::optional<Lexeme> matchLexeme(std::string_view text);

struct LineMarker {
  uint32_t line;
  std::string_view fileName;
};

/// `# 12 "name"` or `#line 12 "name"`.
std::optional<LineMarker> matchLineMarker(std::string_view line);

struct IncludeDirective {
  std::string_view fileName;
  bool searched;  ///< Written in angle brackets.
};

std::optional<IncludeDirective> matchInclude(std::string_view line);

}  // namespace orbel
