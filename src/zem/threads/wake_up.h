#pragma once

// How other kernel threads, and the stop signals, get the main loop's attention.

namespace orbel {

/// Makes the main loop take another turn. Call it after leaving something for the loop to do. It makes a
/// system call only while the loop sleeps, and is safe in a signal handler.
void wakeMainLoop();

/// Bracket work on another kernel thread that may still give the main loop something to do. The loop does
/// not end, and sleeps rather than spins, while there is any.
void beginBackgroundWork();
void endBackgroundWork();

/// Whether SIGTERM or SIGINT has arrived.
bool stopWasSignalled();

// The main loop's side

bool hasBackgroundWork();

/// Forgets the wake-ups so far. The loop looks for work after this call, and so misses none.
void clearWakeUp();
bool wakeUpPending();

/// The span in which the main loop is blocked, watching the wake-up descriptor.
class [[nodiscard]] MainLoopSleep {
 public:
  MainLoopSleep();
  ~MainLoopSleep();
  MainLoopSleep(const MainLoopSleep&) = delete;
  MainLoopSleep& operator=(const MainLoopSleep&) = delete;

  /// False when a wake-up has come first, so that the loop must not block.
  bool mayBlock() const { return mayBlock_; }

  /// Becomes readable on a wake-up; -1 when the process has no descriptor to spare.
  int descriptor() const { return descriptor_; }

 private:
  const int descriptor_;
  bool mayBlock_;
};

}  // namespace orbel
