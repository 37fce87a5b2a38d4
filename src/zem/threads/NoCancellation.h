#pragma once

#include <pthread.h>

namespace orbel {

/// True while this kernel thread runs the body of a method that has it to itself. Terminating such a method
/// cancels the kernel thread.
inline constinit thread_local bool cancellable = false;

inline void setCancellable(bool on) {
  cancellable = on;
  pthread_setcancelstate(on ? PTHREAD_CANCEL_ENABLE : PTHREAD_CANCEL_DISABLE, nullptr);
}

/// Keeps a cancellation from striking inside an operation of the runtime, where it would leave the work half
/// done. On any other kernel thread it costs one test.
class [[nodiscard]] NoCancellation {
 public:
  NoCancellation() : wasCancellable_(cancellable) {
    if (wasCancellable_) setCancellable(false);
  }
  ~NoCancellation() {
    if (wasCancellable_) setCancellable(true);
  }
  NoCancellation(const NoCancellation&) = delete;
  NoCancellation& operator=(const NoCancellation&) = delete;

 private:
  const bool wasCancellable_;
};

}  // namespace orbel
