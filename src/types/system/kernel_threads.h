#pragma once

// Threads that the runtime creates never take SIGTERM, SIGINT, SIGUSR1 or SIGUSR2, so that these
// always interrupt the main thread's wait.

#include <pthread.h>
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

/// Starts a joinable thread with the four handled signals blocked. A refusal is reported on
/// standard error and gives 0.
[[nodiscard]] pthread_t ZEMcreateThread(void* (*routine)(void*), void* argument);

/// Gives 0, or -1 after a report on standard error.
int ZEMjoinThread(pthread_t thread, void** exitValue = nullptr);
