#include "utils/logging/long_text.h"

#include <optional>

#include "utils/base/compiler_hints.h"

namespace {

constexpr auto kNone = std::string_view::npos;
constexpr std::string_view kBlanks = " \t";

struct Break {
  size_t lineLength;
  size_t nextStart;
};

/// Where to break a line of which only `head` may be shown.
Break breakWithin(std::string_view head, std::string_view breakCharacters) {
  for (size_t i = head.size() - 1; i > 0; --i) {
    if (breakCharacters.find(head[i]) != kNone) return {i + 1, i + 1};
    if (kBlanks.find(head[i]) == kNone) continue;
    const size_t lastVisible = head.find_last_not_of(kBlanks, i);
    if (lastVisible == kNone) break;
    return {lastVisible + 1, i + 1};
  }
  return {head.size(), head.size()};
}

/// None when the whole text is the last line.
std::optional<Break> firstBreak(std::string_view text, std::string_view breakCharacters, size_t maxLength) {
  const bool tooLong = maxLength != 0 && text.size() > maxLength;
  const size_t end = text.substr(0, tooLong ? maxLength + 1 : kNone).find('\n');
  if (end != kNone) return Break{end, end + 1};
  if (tooLong) return breakWithin(text.substr(0, maxLength), breakCharacters);
  return std::nullopt;
}

ORBEL_COLD void logLine(const LogMessageRecord& model, std::string_view line) {
  LogMessageRecord record(*model.manager, model.severity, {model.sourceFile, model.line});
  record.appendElement(LogElement::referringTo(line, LogElementType::RawBytes), "%B").writeLine();
}

}  // namespace

void logTextAsLines(LogMessageRecord& model, std::string_view text, std::string_view breakCharacters,
                    size_t maxLength) {
  text = text.substr(0, text.find('\0'));
  while (const auto found = firstBreak(text, breakCharacters, maxLength)) {
    logLine(model, text.substr(0, found->lineLength));
    text.remove_prefix(found->nextStart);
  }
  logLine(model, text);
  model.clear();
}
