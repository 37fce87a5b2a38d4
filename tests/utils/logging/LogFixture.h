#pragma once

#include <gmock/gmock.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "support/stderr_of.h"
#include "utils/base/CircularBufferManager.h"
#include "utils/base/unique_fd.h"
#include "utils/logging/LogManager.h"

/// A manager with four slots that writes bare messages into a file in memory.
class LogFixture : public testing::Test {
 protected:
  LogFixture() { open(LogOption::Off); }

  void open(LogOption threadMode, uint32_t slotSize = kLogFileSlotSize) {
    manager = std::make_unique<LogManager>(nullptr, file.get(), threadMode, "test", 0, slotSize, nullptr,
                                           CircularBufferManager::sizeFor(4, slotSize));
  }

  template <typename... Pieces>
  void log(const Pieces&... pieces) {
    writeLogLine(*manager, kLogInfo, {"lib/unit", 7}, pieces...);
  }

  /// A record with a format of its own.
  std::unique_ptr<LogMessageRecord> record(const char* format,
                                           std::initializer_list<LogElement> elements = {}) {
    auto made = std::make_unique<LogMessageRecord>(*manager, kLogError, LogSite{"lib/unit", 7});
    for (const LogElement& element : elements) made->appendElement(element, "");
    made->format = format;
    return made;
  }

  /// What was written since the last call.
  std::string output() {
    drainLogs();
    struct stat status;
    fstat(file.get(), &status);
    std::string bytes(status.st_size, '\0');
    EXPECT_EQ(pread(file.get(), bytes.data(), bytes.size(), 0), status.st_size);
    EXPECT_EQ(ftruncate(file.get(), 0), 0);
    return bytes;
  }

  orbel::UniqueFd file{memfd_create("log", 0)};
  std::unique_ptr<LogManager> manager;
};
