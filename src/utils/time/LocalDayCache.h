#pragma once

#include <cstdint>
#include <map>

#include "utils/time/LocalDayInfo.h"
#include "utils/time/TimedMutex.h"

/// The days of arbitrary times, each worked out once. Any thread may use it.
class LocalDayCache {
 public:
  /// The noon of a time's UTC day, so that all times of that day share an entry.
  static constexpr int64_t keyFor(uint64_t seconds) {
    constexpr uint64_t kSecondsPerDay = 86400;
    return static_cast<int64_t>(seconds / kSecondsPerDay * kSecondsPerDay + kSecondsPerDay / 2);
  }

  /// The day of a time in epoch seconds; for 0, the day on which 0 was first asked for. The entry lives
  /// as long as the cache.
  const LocalDayInfo* lookup(int64_t key);

 private:
  TimedMutex mutex_;
  std::map<int64_t, LocalDayInfo> days_;
};
