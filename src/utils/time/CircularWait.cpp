#include "utils/time/CircularWait.h"

#include "utils/time/clock.h"

CircularWait::CircularWait(TimedMutex& mutex, const char* name, VariableParent parent) : mutex_(mutex) {
  if (name != nullptr) statistics_ = std::make_unique<CircularWaitStatistics>(parent, name);
}

CircularWait::~CircularWait() { pthread_cond_destroy(&condition_); }

void CircularWait::wait(const char* location) { waitUntil(nullptr, location); }

void CircularWait::timedWait(const timespec& deadline, const char* location) {
  waitUntil(&deadline, location);
}

void CircularWait::waitUntil(const timespec* deadline, const char* location) {
  const uint64_t start = readTicks();
  if (statistics_) {
    if (location != nullptr) statistics_->waitLocation.setText(location);
    statistics_->waitStartedAt.set(start);
    statistics_->totalWaitsStarted.increment();
  }

  ++waiters_;
  if (deadline != nullptr) {
    pthread_cond_timedwait(&condition_, &mutex_.mutex_, deadline);
  } else {
    pthread_cond_wait(&condition_, &mutex_.mutex_);
  }
  --waiters_;

  if (statistics_) {
    const uint64_t end = readTicks();
    statistics_->waitCompletedAt.set(end);
    if (end > start) statistics_->totalWaitTicks.increment(end - start);
    statistics_->totalWaitsCompleted.increment();
  }
}

int CircularWait::post() {
  if (statistics_) statistics_->totalPostEvents.increment();
  pthread_cond_signal(&condition_);
  return 0;
}

void CircularWait::forgetWaiters() {
  pthread_cond_init(&condition_, nullptr);
  waiters_ = 0;
}
