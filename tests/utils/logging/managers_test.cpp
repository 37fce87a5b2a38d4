#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "LogFixture.h"
#include "support/ScratchDirectory.h"
#include "utils/base/file_names.h"
#include "utils/io/IO_Processor.h"
#include "utils/logging/StreamCapture.h"

namespace {

using orbel::test::stderrOf;

class BothModes : public LogFixture, public testing::WithParamInterface<LogOption> {};

TEST_P(BothModes, EightThreadsLoseAndTearNoLine) {
  constexpr int kThreads = 8;
  constexpr int kLines = 100000;
  open(GetParam());
  {
    std::vector<std::jthread> threads;
    for (int id = 0; id < kThreads; ++id) {
      threads.emplace_back([this, id] {
        for (int n = 0; n < kLines; ++n) log(id, ' ', n);
      });
    }
  }
  std::istringstream lines(output());
  std::vector<int> counts(kThreads);
  for (int id, n; lines >> id >> n;) ASSERT_EQ(n, counts.at(id)++);
  EXPECT_THAT(counts, testing::Each(kLines));
  EXPECT_EQ(manager->writer().statistics().packetsProcessed.get(), unsigned{kThreads * kLines});
  EXPECT_THAT(stderrOf([&] { manager->ring().dump(1); }),
              testing::StartsWith("freeRecordCount: 4\nactiveRecordCount: 0\n"));
}

TEST_P(BothModes, AClosedLogKeepsWhatItHadAndDropsTheRest) {
  open(GetParam(), 8);
  file.reset(dup(file.release()));
  EXPECT_EQ(stderrOf([&] { manager->writeBytes(manager->takeSlot(), "0123456789", 10); }),
            "TRUNCATED LENGTH 10 to 8\n");
  testing::internal::CaptureStdout();
  manager->closeLog();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            GetParam() == LogOption::On ? "LogManager::closeLog waitForThreadExit\n" : "");
  for (int i = 0; i < 10; ++i) log(i);
  EXPECT_EQ(output(), "01234567");
}

TEST_P(BothModes, NoRecordButTheCloseEndsTheWriter) {
  open(GetParam());
  uint32_t length = 1;
  EXPECT_EQ(manager->writeRecord(record("")->formatRecordAsText(0, &length, manager->isDirect())), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(manager->writeBytes(manager->takeSlot(), "", 0), 0u);
  if (GetParam() == LogOption::On) {
    // Queued while still being filled, and then left empty; only the writer thread can wait for that.
    AllocationRecord* late = manager->takeSlot();
    EXPECT_EQ(manager->writeRecord(late), AllocationRecord::kUnfilled);
    manager->writer().setPayloadLength(late, 0);
  }
  log("after");
  EXPECT_EQ(output(), "after\n");
  ASSERT_EQ(manager->writer().activeModes(),
            GetParam() == LogOption::On ? IO_Processor::kProcessor : IO_Processor::kDirect);
  for (int i = 0; i < 6; ++i) log(i);
  EXPECT_EQ(output(), "0\n1\n2\n3\n4\n5\n");
}

TEST_P(BothModes, AFullNonBlockingDescriptorSlowsTheWriterDown) {
  constexpr int kLines = 20000;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  orbel::UniqueFd readEnd(ends[0]);
  file.reset(ends[1]);
  open(GetParam());
  const int capacity = fcntl(file.get(), F_SETPIPE_SZ, 4096);
  std::string received;
  std::jthread reader([&] {
    // Reading starts once the pipe is full, so that the writer has met a refusal.
    for (int queued = 0; ioctl(readEnd.get(), FIONREAD, &queued) == 0 && queued < capacity - 16;)
      sched_yield();
    char buffer[512];
    for (;;) {
      const ssize_t count = read(readEnd.get(), buffer, sizeof buffer);
      if (count > 0) {
        received.append(buffer, static_cast<size_t>(count));
      } else if (count == 0 || errno != EAGAIN) {
        return;
      } else {
        pollfd readable{readEnd.get(), POLLIN, 0};
        poll(&readable, 1, -1);
      }
    }
  });
  std::string expected;
  for (int n = 0; n < kLines; ++n) {
    log(n);
    expected += std::to_string(n) + '\n';
  }
  manager.reset();
  file.reset();
  reader.join();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

INSTANTIATE_TEST_SUITE_P(Manager, BothModes, testing::Values(LogOption::Off, LogOption::On),
                         [](const auto& mode) {
                           return mode.param == LogOption::On ? "Threaded" : "Direct";
                         });

using Cancellation = LogFixture;

/// Logs a line, then waits to be cancelled.
void* logUntilCancelled(void* manager) {
  writeLogLine(*static_cast<LogManager*>(manager), kLogInfo, {}, "line");
  for (;;) pthread_testcancel();
}

TEST_F(Cancellation, AThreadCancelledInAWriteGivesItsSlotBack) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  orbel::UniqueFd readEnd(ends[0]);
  file.reset(ends[1]);
  size_t filled = 0;
  for (char block[4096] = {}; write(file.get(), block, sizeof block) > 0;) filled += sizeof block;
  fcntl(file.get(), F_SETFL, 0);
  fcntl(readEnd.get(), F_SETFL, 0);
  open(LogOption::Off);

  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, logUntilCancelled, manager.get()), 0);
  while (manager->ring().oldestUnclaimed() == nullptr) sched_yield();
  pthread_cancel(thread);
  std::vector<char> drained(filled + 5);
  EXPECT_EQ(read(readEnd.get(), drained.data(), filled), ssize_t(filled));
  pthread_join(thread, nullptr);
  EXPECT_EQ(manager->ring().oldestUnclaimed(), nullptr);
  fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(readEnd.get(), drained.data(), drained.size()), 5);
  EXPECT_EQ(std::string_view(drained.data(), 5), "line\n");
}

class LogFile : public testing::Test {
 protected:
  std::unique_ptr<LogManager> open(const std::string& name, uint64_t ringSize) {
    return LogManager::openLogFile(nullptr, name.c_str(), kStampDirectory, 0, LogOption::Off, LogOption::Off,
                                   ringSize, 0, directory.c_str());
  }

  orbel::test::ScratchDirectory scratch;
  const std::filesystem::path directory = scratch.path();
};

TEST_F(LogFile, AppendsThroughEvenTheSmallestRing) {
  for (const char* text : {"first", "second"}) writeLogLine(*open("name", 1), kLogInfo, {}, text);
  EXPECT_EQ(scratch.contents("name.log"), "first\nsecond\n");
}

TEST_F(LogFile, FailuresGiveNullAndAMessage) {
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(open("name", 0), nullptr); }),
              testing::HasSubstr("has not yet been called"));
  for (const std::string& name : {std::string("missing/name"), std::string(250, 'x')}) {
    EXPECT_THAT(stderrOf([&] { EXPECT_EQ(open(name, 1), nullptr); }),
                testing::StartsWith("failed to open log file: "));
  }
  EXPECT_TRUE(std::filesystem::is_empty(directory));
}

using Capture = LogFixture;

TEST_F(Capture, MarksWholeAndPartialLines) {
  static StreamCapture capture;
  orbel::UniqueFd stream(dup(file.get()));
  ASSERT_TRUE(captureStandardStream(capture, stream.get(), writeWithPrefix, "captured"));
  ASSERT_EQ(write(stream.get(), "a\n\nb\nc", 6), 6);
  stream.reset();
  capture.processor->waitForThreadExit(IO_Processor::kReader);
  EXPECT_EQ(output(), "PREFIX+ a\nPREFIX+ \nPREFIX+ b\nPREFIX: c");
}

}  // namespace
