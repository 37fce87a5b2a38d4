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

INSTANTIATE_TEST_SUITE_P(Manager, BothModes, testing::Values(LogOption::Off, LogOption::On),
                         [](const auto& mode) {
                           return mode.param == LogOption::On ? "Threaded" : "Direct";
                         });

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
