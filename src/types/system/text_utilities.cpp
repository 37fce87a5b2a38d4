#include "types/system/text_utilities.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"

namespace {

constexpr const char* kWhiteSpace = " \t\r\n";
constexpr size_t kMaxNumberLength = 127;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

struct Token {
  std::string_view text;
  bool quoted;
};

/// Takes the token that `rest` starts with.
Token takeToken(std::string_view& rest, std::string_view separators) {
  const bool quoted = rest.front() == '"';
  size_t end = quoted ? rest.find('"', 1) : rest.find_first_of(separators);
  while (quoted && end != rest.npos && rest[end - 1] == '\\') end = rest.find('"', end + 1);
  const Token token{rest.substr(0, end).substr(quoted ? 1 : 0), quoted};
  rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
  return token;
}

ZEMtype valueOf(Token token, bool recognizeNumbers, ZEMstringKind kind) {
  ZEMstring text(new ZEMstringStorage(std::string(token.text), kind));
  if (kind == ZEMstringKind::None) text->classify();
  if (token.quoted || !recognizeNumbers) return text;
  ZEMtype value;
  ZEMstringToNumber(value, std::move(text), kDecimal);
  return value;
}

int split(ZEMtype& result, std::string_view text, std::string_view separators, bool recognizeNumbers,
          ZEMstringKind kind) {
  ZEMarray tokens;
  if (text.empty()) tokens.append(valueOf({text, false}, recognizeNumbers, kind));
  for (size_t start; (start = text.find_first_not_of(separators)) != text.npos;) {
    text.remove_prefix(start);
    tokens.append(valueOf(takeToken(text, separators), recognizeNumbers, kind));
  }
  const int count = static_cast<int>(tokens.size());
  result = std::move(tokens);
  return count;
}

std::optional<ZEMtype> numberIn(std::string_view text, int base) {
  if (text.size() > kMaxNumberLength) return std::nullopt;
  const bool mayHaveSign = text.size() >= 2;
  if (text.starts_with("0x")) {
    text.remove_prefix(2);
    base = kHexadecimal;
  }

  const std::string_view digits = text.substr(mayHaveSign && text.starts_with('-') ? 1 : 0);
  const char* allowed = base == kHexadecimal ? "0123456789abcdefABCDEF" : "0123456789.";
  const auto points = std::count(digits.begin(), digits.end(), '.');
  if (points > 1 || digits.find_first_not_of(allowed) != digits.npos) return std::nullopt;

  const std::string terminated(text);
  if (points == 1) return std::strtod(terminated.c_str(), nullptr);
  const int64_t integer = std::strtoll(terminated.c_str(), nullptr, base);
  if (integer < INT32_MIN || integer > UINT32_MAX) return std::nullopt;
  return static_cast<int32_t>(integer);
}

struct Match {
  size_t position;
  const ZEMassocEntry* entry;

  size_t end() const { return position + entry->key.length(); }
};

/// Orders a heap so that the leftmost match, and of those the longest, comes first.
bool comesLater(const Match& a, const Match& b) {
  return a.position != b.position ? a.position > b.position : a.end() < b.end();
}

/// The next match of each key.
class Matches {
 public:
  Matches(const ZEMstring& text, const ZEMassoc& replacements) : text_(text) {
    for (const ZEMassocEntry& entry : replacements) search(entry, 0);
  }

  /// The best match that starts at or after `from`, which must never go back.
  std::optional<Match> next(size_t from) {
    while (!heap_.empty() && heap_.front().position < from) {
      std::pop_heap(heap_.begin(), heap_.end(), comesLater);
      const ZEMassocEntry& overtaken = *heap_.back().entry;
      heap_.pop_back();
      search(overtaken, from);
    }
    return heap_.empty() ? std::nullopt : std::optional(heap_.front());
  }

 private:
  void search(const ZEMassocEntry& entry, size_t from) {
    const int64_t position = text_.find(entry.key, from);
    if (position == ZEMstring::kNotFound) return;
    heap_.push_back({static_cast<size_t>(position), &entry});
    std::push_heap(heap_.begin(), heap_.end(), comesLater);
  }

  const ZEMstring& text_;
  std::vector<Match> heap_;
};

}  // namespace

int ZEMtextToValues(ZEMtype& result, const char* text, int length, const char* separators,
                    int recognizeNumbers, int kind) {
  return split(result, {text, static_cast<size_t>(std::max(length, 0))},
               separators ? separators : kWhiteSpace, recognizeNumbers,
               static_cast<ZEMstringKind>(kind & kStringKindMask));
}

int ZEMsplitString(ZEMtype& result, const ZEMstring& source, const char* separators, int recognizeNumbers) {
  return split(result, source.view(), separators ? separators : kWhiteSpace, recognizeNumbers, source.kind());
}

void ZEMstringToNumber(ZEMtype& result, ZEMstring text, int base) {
  std::optional<ZEMtype> number = numberIn(text.view(), base == 0 ? kDecimal : base);
  result = number ? std::move(*number) : ZEMtype(std::move(text));
}

ZEMstring ZEMchangeCase(const ZEMstring& text, int mode) {
  std::string changed(text.view());
  bool startsWord = true;
  for (char& c : changed) {
    const bool toUpper = mode == ZEM_CAPITALIZE_WORDS ? startsWord : mode != ZEM_LOWER_CASE;
    startsWord = c == '\t' || c == ' ' || c == '-';
    c = static_cast<char>(toUpper ? upper(c) : lower(c));
  }
  return ZEMstring(new ZEMstringStorage(std::move(changed), text.kind()));
}

int ZEMcompareIgnoringCase(const ZEMstring& a, const ZEMstring& b) {
  if (a.sharesStorageWith(b)) return 0;
  const std::string_view first = a.view();
  const std::string_view second = b.view();
  for (size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
    if (const int difference = upper(first[i]) - upper(second[i]); difference != 0) return difference;
  }
  return (first.size() > second.size()) - (first.size() < second.size());
}

ZEMstring ZEMsubstituteKeys(const ZEMstring& text, const ZEMassoc& replacements) {
  Matches matches(text, replacements);
  std::string result;
  size_t done = 0;
  while (const std::optional<Match> match = matches.next(done)) {
    result += text.view().substr(done, match->position - done);
    if (match->entry->value.isString()) result += match->entry->value.asString().view();
    done = match->end();
  }
  if (done == 0) return text;
  result += text.view().substr(done);
  return ZEMstring(new ZEMstringStorage(std::move(result), text.kind()));
}
