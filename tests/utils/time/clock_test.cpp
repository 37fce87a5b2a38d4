#include "utils/time/clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "utils/time/LocalDayCache.h"

namespace {

constexpr uint64_t kHour = 3600 * kNanosecondsPerSecond;

TEST(TickClock, ExtrapolatesAtTheSetRateUntilTheIntervalEnds) {
  setTicksPerNanosecond(2.0);
  setReferenceInterval(kHour);
  timespec base;
  timespec later;
  EXPECT_EQ(tickClock(&base, true), 0u);
  const uint32_t ticks = tickClock(&later, false);
  const auto elapsed = (later.tv_sec - base.tv_sec) * kNanosecondsPerSecond + later.tv_nsec - base.tv_nsec;
  EXPECT_GT(ticks, 0u);
  EXPECT_EQ(static_cast<uint32_t>(2 * elapsed), ticks & ~1u);

  setReferenceInterval(0);
  EXPECT_EQ(tickClock(&later, false), 0u);
}

TEST(TickClock, ThreadsThatRebaseItStayNearTheRealTime) {
  setReferenceInterval(2000);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      for (int n = 0; n < 20000; ++n) {
        const std::time_t before = std::time(nullptr);
        const timespec now = *getCurrentTime();
        ASSERT_GE(now.tv_sec, before - 1);
        ASSERT_LE(now.tv_sec, std::time(nullptr) + 1);
      }
    });
  }
}

/// The real clock in nanoseconds, and the counter right after it.
std::pair<double, double> readBothClocks() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t ticks = readTicks();
  return {static_cast<double>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec, static_cast<double>(ticks)};
}

TEST(TickClock, CalibrationMeasuresTheCounterAndInstallsItsRate) {
  const auto [startTime, startTicks] = readBothClocks();
  const uint64_t hundredths = calibrateTicks(true);
  const auto [endTime, endTicks] = readBothClocks();
  const double rate = (endTicks - startTicks) / (endTime - startTime);
  EXPECT_NEAR(static_cast<double>(hundredths) / 100, rate, rate / 100 + 0.01);

  setReferenceInterval(kHour);
  timespec extrapolated;
  tickClock(&extrapolated, true);
  const double rebased = readBothClocks().first;
  while (readBothClocks().first < rebased + 20e6) {
  }
  tickClock(&extrapolated, false);
  const double real = readBothClocks().first;
  const double shown =
      static_cast<double>(extrapolated.tv_sec) * kNanosecondsPerSecond + extrapolated.tv_nsec;
  EXPECT_NEAR(shown, real, 1e6);
}

TEST(TimeHook, ASimulatedClockCanBeInstalledAndRemoved) {
  uint64_t counter = 1'500'000'000'123;
  const TimeHook original = setTimeHook(nullptr);
  useTimeSource(&counter);
  EXPECT_EQ(getCurrentTime()->tv_sec, 1500);
  EXPECT_EQ(getCurrentTime()->tv_nsec, 123);

  LocalDayCache cache;
  const LocalDayInfo* today = cache.lookup(0);
  EXPECT_TRUE(today->contains(1500));
  counter += 48 * kHour;
  EXPECT_EQ(cache.lookup(0), today);

  EXPECT_EQ(setTimeHook(original), readTimeSource);
  EXPECT_GE(getCurrentTime()->tv_sec, localDayAtStart.dayStart);
}

}  // namespace
