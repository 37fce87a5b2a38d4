#pragma once

// The handled signals, SIGTERM, SIGINT, SIGUSR1 and SIGUSR2, stop or inspect a process. They belong to its
// main thread, so that they always interrupt that thread's wait.

#include <signal.h>

/// Blocks the four handled signals for the length of a scope. A thread started meanwhile, by
/// whatever means, inherits the mask and keeps it.
class [[nodiscard]] ZEMhandledSignalsBlocked {
 public:
  ZEMhandledSignalsBlocked();
  ~ZEMhandledSignalsBlocked();
  ZEMhandledSignalsBlocked(const ZEMhandledSignalsBlocked&) = delete;
  ZEMhandledSignalsBlocked& operator=(const ZEMhandledSignalsBlocked&) = delete;

  const sigset_t& previousMask() const { return previous_; }

 private:
  sigset_t previous_;
};
