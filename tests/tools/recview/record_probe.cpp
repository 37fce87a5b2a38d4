// Writes log calls as binary records, and the same calls as text lines, for recview to compare.
//
//   record_probe calls RECORDS LINES [N]  a mix of arguments, N times over, with times in steps
//   record_probe times RECORDS            one dated record for each time on the input, with the time as %N

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include "utils/base/CircularBufferManager.h"
#include "utils/base/unique_fd.h"
#include "utils/logging/LogManager.h"
#include "utils/logging/binary_record.h"
#include "utils/time/clock.h"

namespace {

constexpr uint8_t kRecordFlags = kLogShowDate | kLogShowTime | kLogShowThread | kLogShowFile | kLogShowLine |
                                 kLogShowSeverity | kLogKeepFormat;
constexpr uint64_t kFirstTime = 1'600'000'000'123'456'789;
constexpr uint64_t kStep = 7'654'321'987;

uint64_t now;

/// A log file in direct mode.
struct Destination {
  explicit Destination(const char* path, uint32_t flags)
      : file(open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)),
        manager(nullptr, file.get(), LogOption::Off, "probe", flags, kLogFileSlotSize, nullptr,
                CircularBufferManager::sizeFor(4, kLogFileSlotSize)) {}

  orbel::UniqueFd file;
  LogManager manager;
};

template <typename... Pieces>
void logBoth(Destination& records, Destination& lines, uint32_t severity, LogSite site,
             const Pieces&... pieces) {
  auto record = std::make_unique<LogMessageRecord>(records.manager, severity, site);
  static_cast<void>((*record << ... << pieces));
  record->appendLiteral("\n");
  records.manager.writeRecord(prepareBinaryRecord(*record, kRecordFlags, nullptr, true));
  record->manager = &lines.manager;
  lines.manager.writeRecord(record->formatRecordAsText(lines.manager.textFlags(), nullptr, true));
}

void calls(char** paths, int count) {
  Destination records(paths[0], 0);
  Destination lines(paths[1], kRecordFlags);
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x7F};
  for (int n = 0; n < count; ++n) {
    now = kFirstTime + static_cast<uint64_t>(n) * kStep;
    const std::string word(static_cast<size_t>(n % 40), static_cast<char>('a' + n % 26));
    logBoth(records, lines, kLogInfo, {"src/tools/unit.cpp", 12}, "call ", n, " of ", count);
    logBoth(records, lines, kLogError, {"lib/other.cpp", static_cast<uint32_t>(n)}, "signed ", -n - 1, " ",
            std::numeric_limits<int64_t>::min() + n, " unsigned ", 4'000'000'000u, " ",
            std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(n));
    logBoth(records, lines, kLogWarning, {"a.cpp", 0}, "text [", word, "] [", std::string_view(), "] char ",
            'x', " 100% sure");
    logBoth(records, lines, kLogTrace | kLogDebug, {"hex.cpp", 99}, LogHexBytes{bytes, sizeof bytes}, " and ",
            LogHexBytes{bytes, static_cast<uint32_t>(n % 5), false});
  }
}

void times(char** paths) {
  Destination records(paths[0], 0);
  while (std::cin >> now) {
    LogMessageRecord record(records.manager, kLogInfo, {"", 0});
    record.appendElement(LogElement::holding(now, LogElementType::Uint64), "%N");
    record.appendLiteral(" \"");
    record.appendElement(LogElement::holding(now, LogElementType::Uint64), "%N");
    record.appendLiteral("\"\n");
    records.manager.writeRecord(
        prepareBinaryRecord(record, kLogShowDate | kLogShowTime | kLogKeepFormat, nullptr, true));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  useTimeSource(&now);
  if (std::strcmp(argv[1], "calls") == 0 && argc >= 4) {
    calls(argv + 2, argc > 4 ? std::atoi(argv[4]) : 1);
  } else if (std::strcmp(argv[1], "times") == 0) {
    times(argv + 2);
  } else {
    return 2;
  }
  return 0;
}
