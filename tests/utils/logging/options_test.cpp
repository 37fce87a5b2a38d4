// The tables under test only grow, and the masks are the process's own, so each case runs in a new run of
// this program and starts from the tables that any program starts from.

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/stderr_of.h"
#include "utils/logging/LogManager.h"

namespace {

using orbel::test::stderrOf;
using testing::ElementsAre;
using testing::HasSubstr;

/// Runs a case in a new run of this program, which passes when none of its checks failed there.
template <typename Body>
void inAFreshProcess(Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::fflush(stdout);
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

/// Returns the words that are left, without the program's name.
std::vector<std::string> start(std::vector<const char*> words, LogMask* mask = nullptr) {
  words.insert(words.begin(), "/bin/tabload");
  int count = static_cast<int>(words.size());
  words.push_back(nullptr);
  char** vector = const_cast<char**>(words.data());
  LogManager::initializeLogSubsystem(&count, vector, count, vector, nullptr, mask, 128, kLogShowAll);
  EXPECT_EQ(vector[count], nullptr);
  return {vector + 1, vector + count};
}

TEST(LogOptions, OnlyTheyAreTakenFromTheCommandLine) {
  inAFreshProcess([] {
    EXPECT_THAT(
        start({"a", "+logthread", "-l", "-logmask", "io.warn", "-logmap", "+logmaps", "", "+logmask"}),
        ElementsAre("a", "-l", "+logmaps", "", "+logmask"));
    EXPECT_EQ(logSubsystemSettings.threadMode, LogOption::On);
    EXPECT_EQ(logSubsystemSettings.mappedRing, LogOption::Off);
    EXPECT_EQ(io_logMask.get(), 0x300u);
    EXPECT_EQ(app_logMask.get(), 0x3C0u);
  });
}

TEST(LogOptions, AFlagWithoutAComponentAlsoReachesLaterOnes) {
  inAFreshProcess([] {
    start({"+logmask", ".debug", "-logmask", ".error", "+logmask", "app.all", "-logmask", "app.all"});
    static LogMask late(nullptr, "late", kLogTrace);
    EXPECT_EQ(LogManager::registerComponent(nullptr, &late, kLogError | kLogFatal), 3u);
    EXPECT_EQ(late.get(), kLogTrace | kLogDebug | kLogFatal);
    EXPECT_EQ(app_logMask.get(), kLogUser);
  });
}

TEST(LogOptions, AProgramsOwnMaskStandsForApp) {
  inAFreshProcess([] {
    static LogMask own(nullptr, "own");
    EXPECT_THAT(stderrOf([] {
                  start({"+logmask", "trace"}, &own);
                }),
                testing::StartsWith("alias existing app to new address 0x"));
    EXPECT_EQ(app_logMask.get(), 0x3D0u);
    own.set(kLogFatal);
    EXPECT_EQ(app_logMask.get(), kLogFatal);
  });
}

TEST(LogOptions, UnknownNamesWaitForTheirDefinitions) {
  inAFreshProcess([] {
    const std::string report = stderrOf([] { start({"+logmask", "app.loud", "+logmask", "nosuch.trace"}); });
    EXPECT_THAT(report,
                HasSubstr(" app: log level mask flag not recognized: .loud i=17\n"
                          "Add entry for unknown flag .loud with placeholder value 131072\nAdded: .loud\n"));
    EXPECT_THAT(report,
                HasSubstr(" log level mask flag nosuch.trace for component tabload not found: nosuch\n"
                          "add implicit definition of nosuch mask=16\n"));
    EXPECT_EQ(app_logMask.get(), 0x3C0u);

    EXPECT_THAT(stderrOf([] { EXPECT_EQ(define_commandline_flag("loud", 0x800, "LOUD"), 17); }),
                HasSubstr("already declared as .loud"));
    EXPECT_STREQ(getSeverityLabel(0x800), "LOUD");
    EXPECT_THAT(stderrOf([] { EXPECT_EQ(define_commandline_flag(".loud", 0x1000, nullptr), -1); }),
                HasSubstr("mask 0x800, conflicts with 0x1000\n"));

    static LogMask mask(nullptr, "mask");
    stderrOf([] { LogManager::registerComponent("nosuch", &mask, 0); });
    EXPECT_EQ(mask.get(), kLogTrace);
  });
}

TEST(LogOptions, FullTablesRefuseAndSayWhatToRaise) {
  inAFreshProcess([] {
    for (uint32_t n = 3; n <= 63; ++n)
      ASSERT_EQ(LogManager::registerComponent(std::to_string(n).c_str(), nullptr, 0), n);
    for (const char* advice : {"COMPONENTS to at least 65 ", "COMPONENTS to at least 66 "}) {
      EXPECT_THAT(stderrOf([] { EXPECT_EQ(LogManager::registerComponent("more", nullptr, 0), 0u); }),
                  HasSubstr(advice));
    }

    for (int n = 17; n < 40; ++n)
      ASSERT_EQ(define_commandline_flag(std::to_string(n).c_str(), 0x800, nullptr), n);
    // Beyond bit 31 the placeholders start again from bit 0.
    EXPECT_THAT(stderrOf([] { start({"+logmask", "app.wide"}); }), HasSubstr("placeholder value 256\n"));
    EXPECT_THAT(stderrOf([] { EXPECT_EQ(define_commandline_flag("wide", 0x800, nullptr), 40); }),
                HasSubstr("already declared as .wide"));
    for (int n = 41; n < 128; ++n)
      ASSERT_EQ(define_commandline_flag(std::to_string(n).c_str(), 0x800, nullptr), n);
    EXPECT_THAT(stderrOf([] { EXPECT_EQ(define_commandline_flag("more", 0x800, nullptr), -2); }),
                HasSubstr("ALIASES to at least 129 "));
    // The refused option goes on whole, even where its specification looks like an option itself.
    EXPECT_THAT(stderrOf([] {
                  EXPECT_THAT(start({"+logmask", "-logmap", "x"}), ElementsAre("+logmask", "-logmap", "x"));
                }),
                HasSubstr("ALIASES to at least 130 "));
    EXPECT_EQ(logSubsystemSettings.mappedRing, LogOption::NotGiven);
  });
}

TEST(LogComponents, ThreadsMayRegisterAtOnce) {
  inAFreshProcess([] {
    constexpr int kThreads = 4;
    constexpr int kEach = 15;
    std::vector<std::vector<uint32_t>> positions(kThreads);
    {
      std::vector<std::jthread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &found = positions[t]] {
          for (int n = 0; n < kEach; ++n) {
            const std::string name = std::to_string(t) + "." + std::to_string(n);
            found.push_back(LogManager::registerComponent(name.c_str(), nullptr, 0));
          }
        });
      }
    }
    std::set<uint32_t> distinct;
    for (int t = 0; t < kThreads; ++t) {
      for (int n = 0; n < kEach; ++n) {
        const std::string name = std::to_string(t) + "." + std::to_string(n);
        EXPECT_EQ(LogManager::registerComponent(name.c_str(), nullptr, 0), positions[t][n]);
        distinct.insert(positions[t][n]);
      }
    }
    EXPECT_EQ(distinct.size(), size_t{kThreads * kEach});
    EXPECT_EQ(*distinct.begin(), 3u);
    EXPECT_EQ(*distinct.rbegin(), uint32_t{2 + kThreads * kEach});
  });
}

TEST(SeverityLabels, OnlyUserLevelsWithASlotCanBeLabelled) {
  inAFreshProcess([] {
    EXPECT_STREQ(getSeverityLabel(kLogInfo | kLogAlsoToStderr), "INFO");
    EXPECT_STREQ(getSeverityLabel(kLogUser), "USER");
    for (const uint32_t level : {0x0, 0x7, 0x8000}) EXPECT_STREQ(getSeverityLabel(level), "UNKNOWN");
    setSeverityLabel(0x8000, "twenty-one characters");
    uint32_t length;
    EXPECT_STREQ(getSeverityLabel(0x8000, &length), "twenty-one ");
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(stderrOf([] {
                setSeverityLabel(kLogDebug, "x");
                setSeverityLabel(0x10000, "x");
                getSeverityLabel(0x10000);
              }),
              "setSeverityLabel: refused, reserved level=32 subscript=2 label=x\n"
              "setSeverityLabel: refused, too large level=65536 subscript=39 label=x\n"
              "getSeverityLabel: refused level=65536 subscript=39\n");
  });
}

}  // namespace
