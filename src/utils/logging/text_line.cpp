// A record as a line of text: its prefix, its message, and the places that the line goes to.

#include <pthread.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>

#include "utils/base/number_text.h"
#include "utils/base/write_fully.h"
#include "utils/io/IO_Processor.h"
#include "utils/logging/directives.h"
#include "utils/logging/logging_api.h"
#include "utils/logging/source_paths.h"
#include "utils/time/LocalDayInfo.h"
#include "utils/time/clock.h"

using orbel::SlotWriter;

namespace {

/// Every element with a literal before it, and the parts of the prefix.
constexpr size_t kMaxPieces = 2 * LogMessageRecord::kMaxElements + 8;

constexpr uint32_t kDigitsBelowMicroseconds = 3;
constexpr size_t kSignalLineSize = 512;

/// How far the zone's offset from universal time has moved since the start, as of the last line. A
/// signal handler cannot ask for it.
constinit std::atomic<long> offsetDrift = 0;

DateTime localTimeOf(const LogMessageRecord& record) {
  thread_local LocalDayInfo day{};
  const int64_t seconds = record.seconds + static_cast<int64_t>(record.nanoseconds / kNanosecondsPerSecond);
  if (!day.contains(seconds))
    day = localDayAtStart.contains(seconds) ? localDayAtStart : LocalDayInfo::of(seconds);

  const DateTime time{day.toLocal(seconds), record.nanoseconds % kNanosecondsPerSecond};
  const long drift = time.fields.tm_gmtoff - localDayAtStart.threeOClockLocal.tm_gmtoff;
  if (drift != offsetDrift) offsetDrift = drift;
  return time;
}

/// The local time by arithmetic alone.
DateTime localTimeInSignalHandler() {
  using namespace std::chrono;
  timespec now;
  getCurrentTime(&now);
  const sys_seconds local{seconds(now.tv_sec + localDayAtStart.threeOClockLocal.tm_gmtoff + offsetDrift)};
  const sys_days midnight = floor<days>(local);
  const year_month_day date(midnight);
  const hh_mm_ss<seconds> clock(local - midnight);

  std::tm fields{};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = static_cast<int>(clock.hours().count());
  fields.tm_min = static_cast<int>(clock.minutes().count());
  fields.tm_sec = static_cast<int>(clock.seconds().count());
  return {fields, static_cast<uint64_t>(now.tv_nsec)};
}

/// Writes the parts that precede the message, each followed by a blank.
class PrefixWriter {
 public:
  PrefixWriter(SlotWriter& out, uint32_t flags) : out_(out), flags_(flags) {}

  bool showsTime() const { return flags_ & (kLogShowDate | kLogShowTime); }

  void time(const DateTime& time) {
    static_assert(kLogShowDate == kDatePart && kLogShowTime == kTimePart);
    char text[kDateTimeTextSize];
    uint32_t length;
    formatDateTime(time, text, sizeof text, &length, flags_);
    part({text, flags_ & kLogShowTime ? length - kDigitsBelowMicroseconds : length});
  }

  void origin(uint64_t threadId, LogSite site) {
    if (flags_ & kLogShowThread) number(threadId);
    if (flags_ & kLogShowFile) {
      out_.copy(stripFilePrefix(site.file));
      out_.copy(flags_ & kLogShowLine ? ":" : " ");
    }
    if (flags_ & kLogShowLine) number(site.line);
  }

  void label(uint32_t severity) {
    if (!(flags_ & kLogShowSeverity)) return;
    out_.copy(getSeverityLabel(severity));
    out_.copy(" ");
  }

 private:
  void number(uint64_t value) {
    char buffer[kIntegerTextSize];
    uint32_t length;
    char* text = uint64ToText(buffer, sizeof buffer, value, &length);
    part({text, length});
  }

  /// The byte behind `text` is the caller's to overwrite.
  void part(std::span<char> text) {
    text.data()[text.size()] = ' ';
    out_.render({text.data(), text.size() + 1});
  }

  SlotWriter& out_;
  uint32_t flags_;
};

void reportCutLiteral(const SlotWriter& out, size_t length, bool beforePercent,
                      const LogMessageRecord& record) {
  if (!beforePercent) {
    std::fprintf(stderr, "Truncated from len=%zu to %zu\n", length, out.room());
    return;
  }
  const std::string file(record.sourceFile.empty() ? "[nofile]" : record.sourceFile);
  std::fprintf(stderr,
               "LogMessageRecord::formatRecordAsText - Truncated from len=%zu to %zu blockLen=%" PRIu64
               " offset=%zu sourceLine=%s:%u\n",
               length, out.room(), record.manager->ring().slotSize(), out.used(), file.c_str(), record.line);
}

void reportNoRoomOnce(const SlotWriter& out) {
  static std::atomic<bool> reported = false;
  if (!reported.exchange(true)) std::fprintf(stderr, "NO MORE ROOM IN BUFFER at offset=%zu\n", out.used());
}

void writeMessage(SlotWriter& out, std::string_view format, const LogMessageRecord& record) {
  uint32_t next = 0;
  while (!format.empty()) {
    const size_t percent = std::min(format.find('%'), format.size());
    const bool doubled = format.substr(percent).starts_with("%%");
    if (const size_t literal = percent + doubled; literal > 0) {
      if (literal > out.room()) reportCutLiteral(out, literal, doubled, record);
      out.copy(format.substr(0, literal));
      format.remove_prefix(literal + doubled);
    } else if (out.room() == 0) {
      return reportNoRoomOnce(out);
    } else {
      const LogElement* element = next < record.elementCount ? &record.elements[next++] : nullptr;
      format.remove_prefix(orbel::renderDirective(out, format, element, record.manager->dayCache()));
    }
  }
}

/// A line, with the two parts of it that the system log gets.
struct Line {
  std::string_view whole;
  std::string_view time;
  std::string_view fromLabel;
};

Line composeLine(SlotWriter& out, const LogMessageRecord& record, uint32_t flags) {
  PrefixWriter prefix(out, flags);
  if (prefix.showsTime()) prefix.time(localTimeOf(record));
  const std::string_view time = out.written();
  prefix.origin(record.threadId, {record.sourceFile, record.line});
  const size_t labelStart = out.used();
  prefix.label(record.severity);
  // A line that is cut keeps its end, so that the next one does not run on from it.
  std::string_view format = record.format != nullptr ? record.format : "";
  const bool endsLine = format.ends_with('\n');
  if (endsLine) {
    format.remove_suffix(1);
    out.holdBack(1);
  }
  writeMessage(out, format, record);
  if (endsLine) out.finish("\n");
  return {out.written(), time, out.written().substr(labelStart)};
}

int systemLogPriority(uint32_t severity) {
  switch (severity & kLogSeverityBits) {
    case kLogFatal:
      return LOG_CRIT;
    case kLogError:
      return LOG_ERR;
    case kLogWarning:
      return LOG_WARNING;
    case kLogInfo:
      return LOG_INFO;
    default:
      return LOG_DEBUG;
  }
}

void copyToSystemLog(const Line& line, uint32_t severity) {
  static std::once_flag opened;
  std::call_once(opened, [] { openlog(logSubsystemSettings.programName, LOG_PID, LOG_LOCAL1); });
  syslog(systemLogPriority(severity), "%s%s", std::string(line.time).c_str(),
         std::string(line.fromLabel).c_str());
}

size_t writeAtOnce(LogManager& manager, AllocationRecord* slot, const SlotWriter& out) {
  const size_t written = manager.writeDirectly(slot, out.used());
  if (written != out.used() && manager.noteShortWrite()) {
    std::fprintf(stderr, "formatRecordAsText: only wrote %zu bytes but expected %zu elements=%zu fd=%d\n",
                 written, out.used(), out.mergedPieces(), manager.writer().descriptor());
  }
  return written;
}

}  // namespace

AllocationRecord* LogMessageRecord::formatRecordAsText(uint32_t flags, uint32_t* length, bool direct) {
  const orbel::CancellationHold hold;
  if (length != nullptr) *length = 0;
  AllocationRecord* slot = manager->takeSlot();
  if (slot == nullptr) return nullptr;

  const std::span<char> area = manager->writer().payloadArea(slot);
  SlotWriter out(area.first(area.empty() ? 0 : area.size() - 1), kMaxPieces);
  const Line result = composeLine(out, *this, flags);
  *out.position() = '\0';
  orbel::coalescedPieces.value.increment(static_cast<unsigned>(1 + out.merges()));

  if (severity & kLogAlsoToStderr) orbel::writeFully(STDERR_FILENO, result.whole);
  const size_t handled = direct ? writeAtOnce(*manager, slot, out) : out.used();
  if (severity & kLogAlsoToSystemLog) copyToSystemLog(result, severity);
  if (length != nullptr) *length = static_cast<uint32_t>(handled);
  return manager->finishSlot(slot, out.used(), direct);
}

void logFromSignalHandler(const LogChannel& channel, uint32_t severity, LogSite site,
                          std::string_view message) {
  if (!channel.enabled(severity)) return;
  const int interruptedError = errno;
  char line[kSignalLineSize];
  SlotWriter out(std::span(line, sizeof line - 1));
  PrefixWriter prefix(out, channel.manager->textFlags());
  if (prefix.showsTime()) prefix.time(localTimeInSignalHandler());
  prefix.origin(pthread_self(), site);
  prefix.label(severity);
  out.copy(message);
  line[out.used()] = '\n';
  orbel::writeFully(channel.manager->writer().descriptor(), {line, out.used() + 1});
  errno = interruptedError;
}
