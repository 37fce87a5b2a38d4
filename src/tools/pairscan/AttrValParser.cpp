#include "tools/pairscan/AttrValParser.h"

#include <algorithm>
#include <cstdio>

#include "tools/pairscan/attribute_grammar.tab.h"

namespace orbel {
namespace {

/// The tokens of one character each.
struct Punctuation {
  char character;
  int token;
};
constexpr Punctuation kPunctuation[] = {
    {'=', EQUALS}, {'{', LEFT_BRACE}, {'}', RIGHT_BRACE}, {'[', LEFT_BRACKET}, {']', RIGHT_BRACKET}};

/// The token that the character makes by itself, or 0.
constexpr int punctuationToken(char c) {
  for (const Punctuation& punctuation : kPunctuation) {
    if (punctuation.character == c) return punctuation.token;
  }
  return 0;
}

constexpr bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool isDelimiter(char c) { return isWhiteSpace(c) || c == '"' || punctuationToken(c) != 0; }

constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool startsName(char c) { return isLetter(c) || c == '$' || c == ':' || c == '@' || c == '_'; }
constexpr bool continuesName(char c) { return startsName(c) || isDigit(c) || c == '-'; }
constexpr bool inAngleBrackets(char c) { return startsName(c) || isDigit(c) || c == ','; }

/// A name, with an optional "<...>" at its end, as in n<int>.
bool isName(std::string_view word) {
  if (!startsName(word.front())) return false;
  size_t i = 1;
  while (i < word.size() && continuesName(word[i])) ++i;
  if (i == word.size()) return true;
  if (word[i] != '<' || word.back() != '>' || i + 1 == word.size()) return false;
  const std::string_view inner = word.substr(i + 1, word.size() - i - 2);
  return std::all_of(inner.begin(), inner.end(), inAngleBrackets);
}

/// An integer, or with `point` a decimal number whose point may end it.
bool isNumber(std::string_view word, bool point) {
  if (word.front() == '+' || word.front() == '-') word.remove_prefix(1);
  const size_t digits = std::find_if_not(word.begin(), word.end(), isDigit) - word.begin();
  if (digits == 0) return false;
  if (!point) return digits == word.size();
  word.remove_prefix(digits);
  return !word.empty() && word.front() == '.' && std::all_of(word.begin() + 1, word.end(), isDigit);
}

const char* tokenName(int token) {
  switch (token) {
    case EQUALS:
      return "EQUALS";
    case LEFT_BRACE:
      return "LEFT_BRACE";
    case RIGHT_BRACE:
      return "RIGHT_BRACE";
    case LEFT_BRACKET:
      return "LEFT_BRACKET";
    case RIGHT_BRACKET:
      return "RIGHT_BRACKET";
    case VAR_NAME:
      return "VAR_NAME";
    case INT_VALUE:
      return "INT_VALUE";
    case FLOAT_VALUE:
      return "FLOAT_VALUE";
    case STRING_CONSTANT:
      return "STRING_CONSTANT";
    default:
      return "$end";
  }
}

}  // namespace

void AttrValParser::startAttributeText(std::string_view text, int debugLevel) {
  text_ = text;
  position_ = 0;
  trace_ = debugLevel > 1;
  texts_.clear();
  depth_ = 0;
  oversized_ = false;
}

ParseOutcome AttrValParser::parseAttributeValues() {
  result_.reset();
  const int status = attrvalparse(*this);
  texts_.clear();
  if (jammed_) {
    result_.reset();
    return ParseOutcome::kJammed;
  }
  if (oversized_) {
    result_.reset();
    return ParseOutcome::kTooLarge;
  }
  if (exhausted_) return ParseOutcome::kTooManyErrors;
  return status == 0 ? ParseOutcome::kParsed : ParseOutcome::kGaveUp;
}

AttrValList AttrValParser::parseAttributeText(std::string_view text, size_t* consumed,
                                              ParseOutcome* outcome) {
  startAttributeText(text, 0);
  const ParseOutcome parsed = parseAttributeValues();
  if (outcome != nullptr) *outcome = parsed;
  if (consumed != nullptr) *consumed = text.size();
  return takeResult();
}

void AttrValParser::reportParseError(const char* message) const {
  std::fprintf(stderr, "pairscan: error line %u: %s\n", lineNumber, message);
}

void AttrValParser::syntaxError(const char* message) {
  // Once the run must end, and for a token that fails again right after a recovery, nothing is said.
  const bool repeated = tokenSerial_ == recoveredAt_ && std::string_view(message).starts_with("syntax error");
  if (!jammed_ && !exhausted_ && !oversized_ && !repeated) reportParseError(message);
}

AttrValParser::Recovery AttrValParser::recover() {
  if (jammed_ || exhausted_ || oversized_) return Recovery::kAbort;
  if (tokenSerial_ == recoveredAt_) return lastToken_ == 0 ? Recovery::kAbort : Recovery::kDiscard;
  recoveredAt_ = tokenSerial_;
  if (++recoveries_ <= kMaxRecoveries) return Recovery::kKeep;
  reportParseError("too many syntax errors, giving up");
  exhausted_ = true;
  return Recovery::kAbort;
}

int AttrValParser::nextToken(std::string** text) {
  ++tokenSerial_;
  *text = nullptr;
  while (!jammed_ && !oversized_ && position_ < text_.size()) {
    const char c = text_[position_];
    if (isWhiteSpace(c)) {
      ++position_;
    } else if (const int token = punctuationToken(c); token != 0) {
      ++position_;
      return lastToken_ = traced(token, nullptr);
    } else {
      return lastToken_ = c == '"' ? quotedString(text) : word(text);
    }
  }
  return lastToken_ = 0;
}

int AttrValParser::word(std::string** text) {
  const size_t start = position_;
  while (position_ < text_.size() && !isDelimiter(text_[position_])) ++position_;
  const std::string_view run = text_.substr(start, position_ - start);
  if (!keep(run, text)) return 0;
  if (isName(run)) return traced(VAR_NAME, *text);
  if (isNumber(run, false)) return traced(INT_VALUE, *text);
  if (isNumber(run, true)) return traced(FLOAT_VALUE, *text);
  return traced(STRING_CONSTANT, *text);
}

int AttrValParser::quotedString(std::string** text) {
  // Backslashes stay in the content; they only keep the byte after them from ending the string.
  content_.clear();
  for (++position_; position_ < text_.size();) {
    const char c = text_[position_];
    if (c == '"' || c == '\n') {
      ++position_;
      if (c == '\n') {
        std::fprintf(stderr, "newline in middle of string offset=%zu: %s\n", content_.size(),
                     content_.c_str());
        std::fflush(stderr);
      }
      if (!keep(content_, text)) return 0;
      return traced(STRING_CONSTANT, *text);
    }
    if (c == '\\') {
      if (position_ + 1 == text_.size()) {
        jammed_ = true;
        return 0;
      }
      content_.append(text_.substr(position_, 2));
      position_ += 2;
      continue;
    }
    const size_t end = text_.find_first_of("\"\n\\", position_);
    const size_t stop = end == std::string_view::npos ? text_.size() : end;
    content_.append(text_.substr(position_, stop - position_));
    position_ = stop;
  }
  return 0;
}

bool AttrValParser::keep(std::string_view text, std::string** kept) {
  if (texts_.size() == kMaxTexts) {
    oversized_ = true;
    return false;
  }
  *kept = &texts_.emplace_back(text);
  return true;
}

int AttrValParser::traced(int token, const std::string* text) const {
  if (trace_)
    std::fprintf(stderr, "token %s \"%s\"\n", tokenName(token), text != nullptr ? text->c_str() : "");
  return token;
}

}  // namespace orbel
