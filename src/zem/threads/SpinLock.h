#pragma once

#include <sched.h>

#include <atomic>

namespace orbel {

/// A one-byte lock for a few instructions at a time. Taking it free costs a single atomic operation.
class SpinLock {
 public:
  class [[nodiscard]] Held {
   public:
    explicit Held(SpinLock& lock) : taken_(lock.taken_) {
      while (taken_.exchange(true, std::memory_order_acquire)) sched_yield();
    }
    ~Held() { taken_.store(false, std::memory_order_release); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    std::atomic<bool>& taken_;
  };

 private:
  std::atomic<bool> taken_{false};
};

}  // namespace orbel
