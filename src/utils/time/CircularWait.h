#pragma once

#include <pthread.h>

#include <cstdint>
#include <ctime>
#include <memory>

#include "utils/time/TimedMutex.h"

struct CircularWaitStatistics : SharedMemoryVariableNode {
  using SharedMemoryVariableNode::SharedMemoryVariableNode;

  SMV_StandaloneNumeric<uint64_t> waitStartedAt{this, "waitStartedAt"};
  SMV_StandaloneNumeric<uint64_t> waitCompletedAt{this, "waitCompletedAt"};
  SMV_StandaloneNumeric<uint64_t> totalWaitTicks{this, "totalWaitTicks"};
  SMV_StandaloneNumeric<uint64_t> totalPostEvents{this, "totalPostEvents"};
  SMV_StandaloneNumeric<int32_t> totalWaitsStarted{this, "totalWaitsStarted"};
  SMV_StandaloneNumeric<int32_t> totalWaitsCompleted{this, "totalWaitsCompleted"};
  LocationVariable waitLocation{this, "waitLocation"};
};

/// A condition on a TimedMutex that measures its waits. Waiters and posters hold the mutex.
class CircularWait {
 public:
  /// Without a name there are no statistics.
  explicit CircularWait(TimedMutex& mutex, const char* name = nullptr, VariableParent parent = nullptr);
  CircularWait(const CircularWait&) = delete;
  CircularWait& operator=(const CircularWait&) = delete;
  ~CircularWait();

  /// Either may return without a post. The deadline is a time of CLOCK_REALTIME.
  void wait(const char* location = nullptr);
  void timedWait(const timespec& deadline, const char* location = nullptr);

  /// Wakes one waiter. Returns 0.
  int post();

  bool waiting() const { return waiters_ > 0; }
  const CircularWaitStatistics* statistics() const { return statistics_.get(); }

  /// For a forked child, in which the waiting threads do not exist.
  void forgetWaiters();

 private:
  void waitUntil(const timespec* deadline, const char* location);

  std::unique_ptr<CircularWaitStatistics> statistics_;
  TimedMutex& mutex_;
  pthread_cond_t condition_ = PTHREAD_COND_INITIALIZER;
  unsigned waiters_ = 0;
};
