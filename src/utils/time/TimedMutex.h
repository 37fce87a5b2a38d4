#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "utils/base/SharedMemoryVariable.h"

#define ORBEL_STRINGIFY_TOKEN(token) #token
#define ORBEL_STRINGIFY(macro) ORBEL_STRINGIFY_TOKEN(macro)

/// "file:line", for the statistics of a lock or a wait.
#define ORBEL_LOCATION __FILE__ ":" ORBEL_STRINGIFY(__LINE__)

using LocationVariable = SMV_StandaloneString<128>;

/// All times are raw values of the time-stamp counter.
struct TimedMutexStatistics : SharedMemoryVariableNode {
  using SharedMemoryVariableNode::SharedMemoryVariableNode;

  SMV_StandaloneNumeric<uint64_t> lockRequestedAt{this, "lockRequestedAt"};
  SMV_StandaloneNumeric<uint64_t> totalDelayTicks{this, "totalDelayTicks"};
  SMV_StandaloneNumeric<uint64_t> lockObtainedAt{this, "lockObtainedAt"};
  SMV_StandaloneNumeric<uint64_t> totalHeldTicks{this, "totalHeldTicks"};
  SMV_StandaloneNumeric<uint64_t> lockHeldBy{this, "lockHeldBy"};
  SMV_StandaloneNumeric<int32_t> totalLocksWanted{this, "totalLocksWanted"};
  SMV_StandaloneNumeric<int32_t> totalLocksObtained{this, "totalLocksObtained"};
  LocationVariable lockLocation{this, "lockLocation"};
};

/// A mutex that measures itself, so that contention can be watched from outside the process.
class TimedMutex {
 public:
  /// Without a name there are no statistics.
  explicit TimedMutex(const char* name = nullptr, VariableParent parent = nullptr, bool recursive = false);
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;
  ~TimedMutex();

  /// Returns the ticks spent waiting.
  int64_t lock();

  /// Returns the ticks since the mutex was obtained, any time in a CircularWait included.
  int64_t unlock();

  /// Publishes where the holder locked.
  void setLocation(std::string_view location);

  const TimedMutexStatistics* statistics() const { return statistics_.get(); }

 private:
  friend class CircularWait;

  std::unique_ptr<TimedMutexStatistics> statistics_;
  uint64_t obtainedAt_ = 0;
  pthread_mutex_t mutex_;
};

/// Holds a TimedMutex for a scope.
class TimedLock {
 public:
  TimedLock(TimedMutex& mutex, std::string_view location) : mutex_(mutex) {
    mutex_.lock();
    mutex_.setLocation(location);
  }
  TimedLock(const TimedLock&) = delete;
  TimedLock& operator=(const TimedLock&) = delete;
  ~TimedLock() { mutex_.unlock(); }

 private:
  TimedMutex& mutex_;
};
