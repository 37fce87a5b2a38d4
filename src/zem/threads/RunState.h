#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMtype.h"
#include "zem/threads/SpinLock.h"

enum class ZEMthreadState : int32_t {
  New = 0,
  Suspended = 1,
  Runnable = 2,
  Ending = 3,  ///< it has ended, and its owner has yet to finish it
  Terminated = 4,
};

namespace orbel {

/// All that other kernel threads may change about a language thread, behind one lock.
///
/// A thread has at most one owner: the kernel thread that runs its slice, or that finishes it. Only the
/// owner touches its frames and values. Anyone else makes a transition here, which either takes effect at
/// once and tells the caller what it must now do, or is recorded for the owner to act on as it lets go.
class RunState {
 public:
  /// What a transition leaves for its caller to do, once the lock is released.
  enum class Duty {
    None,
    Schedule,   ///< have the controller resume the thread
    Interrupt,  ///< the thread has ended under its owner: tell the controller
    Raise,      ///< the caller is the owner: raise the posted exceptions, then release
    Finish,     ///< the caller is the owner, for good: finish the thread
  };

  /// Who runs a thread's code.
  enum class Runner : uint8_t {
    Nobody,     ///< it has not started
    Queue,      ///< whoever takes it from the execution queue owns it for a slice
    Starter,    ///< the kernel thread that starts it owns it to its end
    Dedicated,  ///< a kernel thread of its own owns it to its end
  };

  struct Exception {
    uint32_t argc;
    ZEMarray argv;
  };

  ZEMthreadState state() const { return state_.load(std::memory_order_acquire); }
  bool hasStarted() const { return runner_.load(std::memory_order_acquire) != Runner::Nobody; }
  bool hasEnded() const { return state() >= ZEMthreadState::Ending; }
  bool runsInSlices() const { return runner_.load(std::memory_order_acquire) == Runner::Queue; }

  // For anyone

  /// Makes the thread runnable for the first time. False when it has ended while it was delayed.
  [[nodiscard]] bool start(Runner runner);

  /// Marks the thread suspended; a slice in progress goes on to its end.
  void hold();

  /// Resumes a suspended thread, and leaves any other alone.
  [[nodiscard]] Duty resume();

  /// As resume, but when it overtakes the suspension that it answers, that suspension does not happen.
  [[nodiscard]] Duty wake();

  /// As wake, unless the wait that `ticket` names is over.
  [[nodiscard]] Duty wakeFrom(uint32_t ticket);

  /// Leaves a reply for the owner to collect, and with `wakeUp` ends the thread's wait. A reply that names
  /// the `request` it answers is dropped when the thread has made a later request since, or when that
  /// request has had its answer: a late or second answer is never taken for the answer to a request.
  [[nodiscard]] Duty postReply(ZEMtype reply, bool wakeUp, const uint32_t* request = nullptr);

  [[nodiscard]] Duty postException(const Exception& exception);

  /// Ends the thread. Only the first call counts.
  [[nodiscard]] Duty end(int32_t exitStatus);

  /// For the taker of a queue entry: tries to become the owner.
  [[nodiscard]] bool claim();

  // For the owner

  /// Whether the thread is runnable and nothing awaits its owner, so that the next slice may follow
  /// without a release in between. Takes no lock.
  bool undisturbed() const { return !disturbed_.load(std::memory_order_relaxed); }

  /// Lets go of the thread, unless the duty is Raise or Finish.
  [[nodiscard]] Duty release();

  /// Announces a suspension later in this slice, and gives the ticket that names the wait.
  [[nodiscard]] uint32_t expectWakeUp();

  /// Whether a reply is outstanding. If so, this announces a suspension.
  bool expectReply();

  /// Suspends the thread, unless the wake-up has come already.
  void suspend();

  /// Each `true` starts a new request, whose number request() then gives.
  void setReplyPending(bool pending) {
    if (pending) requests_.fetch_add(1, std::memory_order_relaxed);
    replyPending_.store(pending, std::memory_order_relaxed);
  }
  uint32_t request() const { return requests_.load(std::memory_order_relaxed); }
  bool hasReply() const { return hasReply_.load(std::memory_order_relaxed); }
  ZEMtype takeReply();
  std::vector<Exception> takeExceptions();

  int32_t exitStatus() const { return exitStatus_; }
  void markTerminated();

  /// For the owner of a thread that has ended, to run another call: the thread is new again, with no
  /// reply, exception or runner. Request numbers and tickets go on rising, so that an answer to a request,
  /// or a wake-up from a wait, of the call before never counts for one of the next.
  void renew();

 private:
  // These expect the lock to be held.
  void enter(ZEMthreadState state);
  void announceSuspension();
  Duty endWait();
  Duty leaveSuspension();
  Duty schedule();

  SpinLock lock_;
  std::atomic<Runner> runner_{Runner::Nobody};
  std::atomic<bool> disturbed_{false};
  std::atomic<bool> replyPending_{false};
  std::atomic<uint32_t> requests_{0};
  std::atomic<bool> hasReply_{false};
  bool owned_ = false;
  bool queued_ = false;
  bool aboutToSuspend_ = false;
  bool wokenEarly_ = false;
  std::atomic<ZEMthreadState> state_{ZEMthreadState::New};
  uint32_t ticket_ = 0;
  uint32_t answered_ = UINT32_MAX;  ///< the latest request that has had its answer
  int32_t exitStatus_ = 0;
  ZEMtype reply_;
  std::vector<Exception> exceptions_;
};

}  // namespace orbel
