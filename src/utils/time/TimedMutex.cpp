#include "utils/time/TimedMutex.h"

#include "utils/time/clock.h"

TimedMutex::TimedMutex(const char* name, VariableParent parent, bool recursive) {
  if (name != nullptr) statistics_ = std::make_unique<TimedMutexStatistics>(parent, name);
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  if (recursive) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

TimedMutex::~TimedMutex() { pthread_mutex_destroy(&mutex_); }

int64_t TimedMutex::lock() {
  const uint64_t requestedAt = readTicks();
  if (statistics_) {
    statistics_->totalLocksWanted.increment();
    statistics_->lockRequestedAt.set(requestedAt);
  }
  pthread_mutex_lock(&mutex_);
  obtainedAt_ = readTicks();
  const auto delay = static_cast<int64_t>(obtainedAt_ - requestedAt);
  if (statistics_) {
    statistics_->lockObtainedAt.set(obtainedAt_);
    statistics_->totalLocksObtained.increment();
    statistics_->lockHeldBy.set(pthread_self());
    if (delay > 0) statistics_->totalDelayTicks.increment(static_cast<uint64_t>(delay));
  }
  return delay;
}

int64_t TimedMutex::unlock() {
  const auto held = static_cast<int64_t>(readTicks() - obtainedAt_);
  if (statistics_) {
    statistics_->lockHeldBy.set(0);
    if (held > 0) statistics_->totalHeldTicks.increment(static_cast<uint64_t>(held));
  }
  pthread_mutex_unlock(&mutex_);
  return held;
}

void TimedMutex::setLocation(std::string_view location) {
  if (statistics_) statistics_->lockLocation.setText(location);
}
