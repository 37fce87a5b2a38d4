#include "utils/logging/LogMessageRecord.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "utils/base/number_text.h"
#include "utils/logging/LogManager.h"
#include "utils/logging/directives.h"
#include "utils/time/clock.h"

namespace {

/// The text area keeps room for the final line end and the terminator.
constexpr uint32_t kTextLimit = LogMessageRecord::kTextSize - 2;

uint32_t roomInText(const LogMessageRecord& record) {
  return kTextLimit - std::min(record.textUsed, kTextLimit);
}

void appendVerbatim(LogMessageRecord& record, std::string_view text) {
  *std::copy_n(text.data(), text.size(), record.text + record.textUsed) = '\0';
  record.textUsed += static_cast<uint32_t>(text.size());
}

}  // namespace

bool LogElement::isPointer() const {
  return isText() || isHex() || type == LogElementType::Bytes || type == LogElementType::RawBytes ||
         type == LogElementType::BufferBytes;
}

std::string_view LogElement::bytes() const {
  if (!isPointer()) return {reinterpret_cast<const char*>(&value), std::min<size_t>(length, sizeof value)};
  if (value == 0) return {};
  return {reinterpret_cast<const char*>(value), length};
}

LogMessageRecord::LogMessageRecord(LogManager& destination, uint32_t severityWord, LogSite site)
    : manager(&destination),
      format(text),
      sourceFile(site.file),
      threadId(pthread_self()),
      line(site.line),
      severity(severityWord) {
  timespec now;
  getCurrentTime(&now);
  seconds = now.tv_sec;
  nanoseconds = static_cast<uint64_t>(now.tv_nsec);
  text[0] = '\0';
}

void LogMessageRecord::clear() {
  elementCount = textUsed = 0;
  text[0] = '\0';
}

LogMessageRecord& LogMessageRecord::appendLiteral(std::string_view literal) {
  for (;;) {
    const size_t plain = std::min(literal.find('%'), literal.size());
    const std::string_view run = literal.substr(0, std::min<size_t>(plain, roomInText(*this)));
    // A zero byte would end the whole message, so it ends only this piece.
    const size_t zero = run.find('\0');
    appendVerbatim(*this, run.substr(0, zero));
    if (zero != std::string_view::npos || plain == literal.size() || roomInText(*this) < 2) return *this;
    appendVerbatim(*this, "%%");
    literal.remove_prefix(plain + 1);
  }
}

LogMessageRecord& LogMessageRecord::appendElement(LogElement element, std::string_view directive) {
  if (elementCount == kMaxElements) {
    reportOverflow(element, directive);
  } else if (directive.size() <= roomInText(*this)) {
    elements[elementCount++] = element;
    appendVerbatim(*this, directive);
  }
  return *this;
}

void LogMessageRecord::reportOverflow(LogElement argument, std::string_view directive) {
  std::vector<char> buffer(2 * argument.bytes().size() + kDoubleTextSize);
  orbel::SlotWriter out({buffer.data(), buffer.size() - 1});
  orbel::renderDirective(out, directive, &argument, manager->dayCache());
  std::fprintf(stderr,
               "LogMessageRecord overflowEventCount=%u maxArgumentTotal=%u location=\"%s:%u\" argument=%s\n",
               ++overflowEventCount, kMaxElements, std::string(sourceFile).c_str(), line,
               std::string(out.written()).c_str());
}

void LogMessageRecord::writeLine() {
  const int callersError = errno;
  if (textUsed <= kTextLimit) appendVerbatim(*this, "\n");
  manager->writeRecord(formatRecordAsText(manager->textFlags(), nullptr, manager->isDirect()));
  errno = callersError;
}
