#include "tools/recview/record_line.h"

#include <cstdio>

#include "tools/recview/conversion.h"
#include "utils/base/number_text.h"
#include "utils/logging/severity.h"
#include "utils/time/clock.h"

namespace orbel {
namespace {

constexpr uint32_t kDigitsBelowMicroseconds = 3;

void writeNumber(SlotWriter& out, uint64_t value) {
  char buffer[kIntegerTextSize];
  uint32_t length;
  const char* text = uint64ToText(buffer, sizeof buffer, value, &length);
  out.copy({text, length});
  out.copy(" ");
}

void writeTime(SlotWriter& out, const BinaryLogRecord& record, std::optional<LocalDayInfo>& day) {
  const uint64_t stamp = record.header.nanoseconds;
  const auto seconds = static_cast<int64_t>(stamp / kNanosecondsPerSecond);
  const DateTime time{localTimeOf(seconds, day ? &*day : nullptr), stamp % kNanosecondsPerSecond};
  if (!day) day = stamp < kNanosecondsPerSecond ? LocalDayInfo::today() : LocalDayInfo::of(seconds);

  const uint32_t parts = record.header.flags & (kLogShowDate | kLogShowTime);
  char text[kDateTimeTextSize];
  uint32_t length;
  formatDateTime(time, text, sizeof text, &length, parts);
  out.copy({text, parts & kLogShowTime ? length - kDigitsBelowMicroseconds : length});
  out.copy(" ");
}

void writePrefix(SlotWriter& out, const BinaryLogRecord& record, std::optional<LocalDayInfo>& day) {
  const uint8_t flags = record.header.flags;
  if (flags & (kLogShowDate | kLogShowTime)) writeTime(out, record, day);
  if (flags & kLogShowThread) writeNumber(out, record.header.threadId);
  if ((flags & kLogShowFile) && !record.fileName.empty()) {
    out.copy(record.fileName);
    out.copy(flags & kLogShowLine ? ":" : " ");
  }
  if (flags & kLogShowLine) writeNumber(out, record.header.line);
  if (flags & kLogShowSeverity) {
    out.copy(getSeverityLabel(record.header.severity));
    out.copy(" ");
  }
}

/// Reports a character between '%' and the conversion letter; it still takes part in the conversion.
void reportModifier(char character) { std::fprintf(stderr, "Did not recognize type: \"%c\"\n", character); }

void writeMessage(SlotWriter& out, const BinaryLogRecord& record, const LocalDayInfo* day) {
  std::string_view format = record.format;
  size_t next = 0;
  while (!format.empty() && out.room() > 0) {
    const size_t percent = std::min(format.find('%'), format.size());
    out.copy(format.substr(0, percent));
    format.remove_prefix(percent);
    if (format.starts_with("%%")) {
      out.copy("%");
      format.remove_prefix(2);
    } else if (!format.empty()) {
      const size_t letter = format.find_first_of(kConversionLetters, 1);
      const std::string_view modifiers =
          format.substr(1, letter == std::string_view::npos ? letter : letter - 1);
      for (const char character : modifiers) reportModifier(character);
      // A directive that the text cuts off writes nothing.
      if (letter == std::string_view::npos) return;
      if (next < record.elements.size())
        Conversion(modifiers, format[letter]).render(out, record.elements[next], day);
      ++next;
      format.remove_prefix(letter + 1);
    }
  }
}

}  // namespace

void writeRecordLine(SlotWriter& out, const BinaryLogRecord& record, std::optional<LocalDayInfo>& day) {
  writePrefix(out, record, day);
  writeMessage(out, record, day ? &*day : nullptr);
}

}  // namespace orbel
