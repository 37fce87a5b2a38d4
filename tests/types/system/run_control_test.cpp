#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "types/system/debug_flags.h"
#include "types/system/module_comments.h"
#include "types/system/signals.h"
#include "types/values/ZEMprofileRecord.h"
#include "utils/logging/log.h"

namespace {

TEST(DebugFlags, ComeFromTheArgumentOrElseTheEnvironment) {
  setenv("ZEM_DEBUG_FLAGS", "methods,-d exceptions;+d threads", 1);
  const std::pair<const char*, unsigned> cases[] = {
      {nullptr, 0x12}, {"", 0x80}, {"log1 7 Events \"args\"", 0x2000A0}, {"everything -d log3", 0xFF7FFFFF}};
  for (const auto& [text, expected] : cases) {
    debugFlag.set(0);
    ZEMinitDebugInfo(text);
    EXPECT_EQ(debugFlag.get(), expected);
  }
  EXPECT_EQ(ZEMsetDebugFlag("nothing", true), -1);
  EXPECT_EQ(ZEMsetDebugFlag("everything", false), 0);
  EXPECT_EQ(debugFlag.get(), 0u);
}

TEST(Signals, TheFirstUserSignalTogglesEveryCategory) {
  debugFlag.set(0);
  ZEMinitDebugInfo("args");
  raise(SIGUSR1);
  EXPECT_EQ(debugFlag.get(), 0xFFFFFFFF);
  raise(SIGUSR1);
  EXPECT_EQ(debugFlag.get(), 0xA0u);
}

TEST(Signals, TheSecondUserSignalDumpsTheSameTableAsDumpCounters) {
  const ZEMprofileCounter<uint64_t> counter("aCounterWithANameOfMoreThan32Bytes", UINT64_MAX);
  const ZEMprofileString<32> text("aText", "some words");
  const ZEMprofileCounter<int32_t> negative("aNegativeCounter", -5);
  ZEMinitDebugInfo("");
  testing::internal::CaptureStderr();
  raise(SIGUSR2);
  const std::string dump = testing::internal::GetCapturedStderr();

  // The process's clocks, further down the table, move on between the two dumps.
  std::ostringstream table;
  dumpCounters(table);
  const std::string start = table.str().substr(0, table.str().find("551615\n"));
  EXPECT_THAT(dump, testing::HasSubstr("SIGUSR2 received\n" + start));
  EXPECT_THAT(dump, testing::EndsWith("Memory Leak Test not in use\n"));
}

TEST(Signals, EachStopSignalIsHandledOnceAndCallsTheHook) {
  static std::atomic<unsigned> stateSeenByHook;
  ZEMinitDebugInfo("");
  ZEMsetStopHook([] {
    stateSeenByHook = stopFlag.get();
    errno = EAGAIN;
  });
  raise(SIGPIPE);
  EXPECT_FALSE(ZEMstopRequested());
  errno = 0;
  raise(SIGTERM);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(stateSeenByHook, 2u);
  EXPECT_EQ(stopReason.text(), "TERM signal received");
  raise(SIGINT);
  EXPECT_EQ(stopReason.text(), "INT signal received");
  EXPECT_EQ(signal(SIGINT, SIG_DFL), SIG_DFL);
}

TEST(ModuleComments, TheFirst64AreKept) {
  std::string expected;
  for (int i = 0; i < 64; ++i) {
    const char* comment = i % 2 == 0 ? "even" : "odd";
    ZEMnoteModuleComment(comment);
    expected.append(comment).append("\n");
  }
  testing::internal::CaptureStderr();
  ZEMnoteModuleComment("late");
  drainLogs();
  ZEMprintModuleComments();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::EndsWith("MAX=64 comment=\"late\"\n" + expected));
}

}  // namespace
