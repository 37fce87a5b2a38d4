#pragma once

#include <array>
#include <cstdint>

#include "zem/objects/ZEMinvocationData.h"

namespace orbel {

/// The statistics that one kernel thread has yet to add to the methods it has run. Adding them slice by
/// slice would make kernel threads that run the same method take turns at one cache line.
///
/// Whoever runs a thread's code flushes its tally before it lets go of that thread.
class MethodTally {
 public:
  static MethodTally& ofThisKernelThread() {
    static constinit thread_local MethodTally tally;
    return tally;
  }

  void countInvocation(ZEMinvocationData& method) { ++entryFor(method).invocations; }
  void countInvocations(ZEMinvocationData& method, uint32_t count) { entryFor(method).invocations += count; }

  void chargeSlices(ZEMinvocationData& method, uint64_t ticks, uint32_t slices) {
    Entry& entry = entryFor(method);
    entry.ticks += ticks;
    entry.slices += slices;
  }

  void flush() {
    for (; used_ != 0; --used_) {
      const Entry& entry = entries_[used_ - 1];
      entry.method->totalTicks.fetch_add(entry.ticks, std::memory_order_relaxed);
      entry.method->totalSlices.fetch_add(entry.slices, std::memory_order_relaxed);
      if (entry.invocations != 0) {
        entry.method->totalInvocations.fetch_add(entry.invocations, std::memory_order_relaxed);
      }
    }
  }

 private:
  struct Entry {
    ZEMinvocationData* method;
    uint64_t ticks;
    uint32_t slices;
    uint32_t invocations;
  };

  Entry& entryFor(ZEMinvocationData& method) {
    for (uint32_t index = 0; index < used_; ++index) {
      if (entries_[index].method == &method) return entries_[index];
    }
    if (used_ == entries_.size()) flush();
    return entries_[used_++] = {&method, 0, 0, 0};
  }

  std::array<Entry, 8> entries_{};
  uint32_t used_ = 0;
};

}  // namespace orbel
