#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "zem/threads/ZEMthreadController.h"
#include "zem/threads/lifecycle.h"

/// Runs a method to its end on a detached POSIX thread, which owns the language thread throughout and
/// counts as background work of the main loop except while it is suspended.
///
/// When another kernel thread terminates it, the method is unwound from its suspension or cancelled at its
/// next cancellation point outside the runtime. A method that ends its own thread runs on until it returns.
class ZEMthreadNative final : public ZEMthreadController {
 public:
  using ZEMthreadController::ZEMthreadController;

  /// Creates the POSIX thread. On failure the caller is still the language thread's owner.
  [[nodiscard]] bool launch();

  void resume() override;
  void suspend() override;
  void terminate() override;
  void yield() override;
  const char* description() const override { return "Native POSIX Thread"; }

 private:
  static void* nativeThreadMain(void* controller);
  static void nativeThreadCleanup(ZEMthreadNative* controller);

  void runMethod();
  void setInMethod(bool inside);
  void waitForResume();

  std::mutex mutex_;  ///< guards the next four
  pthread_t posixThread_{};
  bool inMethod_ = false;
  bool resumed_ = false;  ///< remembers a resume that comes before its wait
  bool waiting_ = false;
  std::condition_variable condition_;

  bool endedItself_ = false;
  int32_t exitStatus_ = orbel::kThreadFailed;  ///< until the method has returned
};
