#include <gtest/gtest.h>

#include <thread>

#include "utils/time/CircularWait.h"
#include "utils/time/TimedMutex.h"

namespace {

TEST(TimedMutex, PublishesItsHolderAndTimes) {
  TimedMutex mutex("lock", nullptr, true);
  const TimedMutexStatistics& statistics = *mutex.statistics();
  {
    const TimedLock outer(mutex, "here:1");
    EXPECT_EQ(statistics.lockHeldBy.get(), pthread_self());
    mutex.lock();
    const int64_t held = mutex.unlock();
    EXPECT_EQ(statistics.totalHeldTicks.get(), static_cast<uint64_t>(std::max<int64_t>(held, 0)));
  }
  EXPECT_EQ(statistics.lockHeldBy.get(), 0u);
  EXPECT_EQ(statistics.totalLocksWanted.get(), 2);
  EXPECT_EQ(statistics.totalLocksObtained.get(), 2);
  EXPECT_EQ(statistics.lockLocation.text(), "here:1");
}

TEST(CircularWait, EndsOnAPostOrAtTheDeadline) {
  TimedMutex mutex;
  CircularWait condition(mutex, "condition");
  bool posted = false;
  std::jthread poster;
  const TimedLock lock(mutex, "");
  condition.timedWait({1, 0}, "past:2");
  EXPECT_EQ(condition.statistics()->totalWaitsCompleted.get(), 1);
  EXPECT_EQ(condition.statistics()->waitLocation.text(), "past:2");

  poster = std::jthread([&] {
    const TimedLock posting(mutex, "");
    posted = true;
    condition.post();
  });
  while (!posted) condition.wait();
  EXPECT_FALSE(condition.waiting());
  EXPECT_EQ(condition.statistics()->totalPostEvents.get(), 1u);
}

}  // namespace
