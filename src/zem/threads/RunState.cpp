#include "zem/threads/RunState.h"

#include <utility>

namespace orbel {

bool RunState::start(Runner runner) {
  const SpinLock::Held held(lock_);
  if (hasEnded()) return false;
  runner_.store(runner, std::memory_order_release);
  queued_ = runner == Runner::Queue;
  owned_ = !queued_;
  enter(ZEMthreadState::Runnable);
  return true;
}

void RunState::hold() {
  const SpinLock::Held held(lock_);
  if (!hasEnded()) enter(ZEMthreadState::Suspended);
}

RunState::Duty RunState::resume() {
  const SpinLock::Held held(lock_);
  return leaveSuspension();
}

RunState::Duty RunState::wake() {
  const SpinLock::Held held(lock_);
  if (owned_ && state() == ZEMthreadState::Runnable) announceSuspension();
  return endWait();
}

RunState::Duty RunState::wakeFrom(uint32_t ticket) {
  const SpinLock::Held held(lock_);
  return ticket == ticket_ ? endWait() : Duty::None;
}

RunState::Duty RunState::postReply(ZEMtype reply, bool wakeUp, const uint32_t* request) {
  ZEMtype unread;  // Releasing a value can take other locks, so it outlives this one.
  const SpinLock::Held held(lock_);
  if (request) {
    if (*request != this->request() || *request == answered_) {
      unread.replace(std::move(reply));
      return Duty::None;
    }
    answered_ = *request;
  }
  unread.replace(std::move(reply_));
  reply_.replace(std::move(reply));
  hasReply_.store(true, std::memory_order_relaxed);
  setReplyPending(false);
  return wakeUp ? endWait() : Duty::None;
}

RunState::Duty RunState::postException(const Exception& exception) {
  const SpinLock::Held held(lock_);
  if (hasEnded()) return Duty::None;
  exceptions_.push_back(exception);
  disturbed_.store(true, std::memory_order_relaxed);
  if (runner_ == Runner::Dedicated) return Duty::Schedule;
  if (runner_ != Runner::Queue || owned_) return Duty::None;
  owned_ = true;
  return Duty::Raise;
}

RunState::Duty RunState::end(int32_t exitStatus) {
  const SpinLock::Held held(lock_);
  if (hasEnded()) return Duty::None;
  exitStatus_ = exitStatus;
  enter(ZEMthreadState::Ending);
  return std::exchange(owned_, true) ? Duty::Interrupt : Duty::Finish;
}

bool RunState::claim() {
  const SpinLock::Held held(lock_);
  queued_ = false;
  if (std::exchange(owned_, true)) return false;
  disturbed_.store(state() != ZEMthreadState::Runnable || !exceptions_.empty(), std::memory_order_relaxed);
  return true;
}

RunState::Duty RunState::release() {
  const SpinLock::Held held(lock_);
  if (!exceptions_.empty()) return Duty::Raise;
  if (hasEnded()) return Duty::Finish;
  owned_ = aboutToSuspend_ = wokenEarly_ = false;
  return state() == ZEMthreadState::Runnable ? schedule() : Duty::None;
}

uint32_t RunState::expectWakeUp() {
  const SpinLock::Held held(lock_);
  announceSuspension();
  return ticket_;
}

bool RunState::expectReply() {
  const SpinLock::Held held(lock_);
  if (!replyPending_.load(std::memory_order_relaxed)) return false;
  announceSuspension();
  return true;
}

void RunState::suspend() {
  const SpinLock::Held held(lock_);
  aboutToSuspend_ = false;
  if (!std::exchange(wokenEarly_, false) && !hasEnded()) enter(ZEMthreadState::Suspended);
}

ZEMtype RunState::takeReply() {
  const SpinLock::Held held(lock_);
  hasReply_.store(false, std::memory_order_relaxed);
  return std::move(reply_);
}

std::vector<RunState::Exception> RunState::takeExceptions() {
  const SpinLock::Held held(lock_);
  return std::exchange(exceptions_, {});
}

void RunState::markTerminated() {
  const SpinLock::Held held(lock_);
  enter(ZEMthreadState::Terminated);
}

void RunState::renew() {
  ZEMtype unread;  // Releasing a value can take other locks, so it outlives this one.
  std::vector<Exception> unraised;
  const SpinLock::Held held(lock_);
  runner_.store(Runner::Nobody, std::memory_order_relaxed);
  disturbed_.store(false, std::memory_order_relaxed);
  replyPending_.store(false, std::memory_order_relaxed);
  hasReply_.store(false, std::memory_order_relaxed);
  owned_ = queued_ = aboutToSuspend_ = wokenEarly_ = false;
  ++ticket_;
  exitStatus_ = 0;
  unread.replace(std::move(reply_));
  unraised.swap(exceptions_);
  state_.store(ZEMthreadState::New, std::memory_order_release);
}

void RunState::enter(ZEMthreadState state) {
  state_.store(state, std::memory_order_release);
  if (state != ZEMthreadState::Runnable) disturbed_.store(true, std::memory_order_relaxed);
}

void RunState::announceSuspension() {
  ++ticket_;
  aboutToSuspend_ = true;
  wokenEarly_ = false;
  disturbed_.store(true, std::memory_order_relaxed);
}

RunState::Duty RunState::endWait() {
  if (std::exchange(aboutToSuspend_, false)) {
    wokenEarly_ = true;
    ++ticket_;
  }
  return leaveSuspension();
}

RunState::Duty RunState::leaveSuspension() {
  if (state() != ZEMthreadState::Suspended) return Duty::None;
  // A wait that is only announced lies ahead, and keeps its ticket.
  if (!aboutToSuspend_) ++ticket_;
  enter(hasStarted() ? ZEMthreadState::Runnable : ZEMthreadState::New);
  return schedule();
}

RunState::Duty RunState::schedule() {
  if (runner_ == Runner::Dedicated) return Duty::Schedule;
  if (runner_ != Runner::Queue || owned_ || queued_) return Duty::None;
  queued_ = true;
  return Duty::Schedule;
}

}  // namespace orbel
