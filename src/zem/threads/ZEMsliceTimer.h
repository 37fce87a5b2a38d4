#pragma once

#include <cstdint>

#include "utils/time/clock.h"
#include "zem/threads/MethodTally.h"
#include "zem/threads/ZEMthread.h"

/// Charges the ticks of its own lifetime, and one slice, to a thread and to the method that the thread was
/// in when it began. It belongs on the stack of the thread's owner, which keeps the thread alive.
class [[nodiscard]] ZEMsliceTimer {
 public:
  explicit ZEMsliceTimer(ZEMthread& thread)
      : thread_(thread), method_(*thread.callStack->method), start_(readTicks()) {}
  ~ZEMsliceTimer() { charge(readTicks() - start_); }
  ZEMsliceTimer(const ZEMsliceTimer&) = delete;
  ZEMsliceTimer& operator=(const ZEMsliceTimer&) = delete;

 private:
  void charge(uint64_t ticks) {
    constexpr auto relaxed = std::memory_order_relaxed;
    // Only the owner writes a thread's totals.
    thread_.totalTicks.store(thread_.totalTicks.load(relaxed) + ticks, relaxed);
    thread_.totalSlices.store(thread_.totalSlices.load(relaxed) + 1, relaxed);
    orbel::MethodTally::ofThisKernelThread().chargeSlice(method_, ticks);
  }

  ZEMthread& thread_;
  ZEMinvocationData& method_;
  const uint64_t start_;
};
