#pragma once

#include <atomic>
#include <new>

#include "decimal/errors.h"

namespace orbel::decimal {

/// Read-only data that is built on first use, without a lock: when threads race, one copy wins.
template <class T>
class BuiltOnce {
 public:
  const T& get(const char* operation) {
    const T* current = instance_.load(std::memory_order_acquire);
    if (current != nullptr) return *current;
    const T* fresh = new (std::nothrow) T;
    if (fresh == nullptr) outOfMemory(operation);
    if (instance_.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;
    return *current;
  }

  /// Only while no other thread uses the data. The next use builds it again.
  void release() { delete instance_.exchange(nullptr); }

 private:
  std::atomic<const T*> instance_{nullptr};
};

}  // namespace orbel::decimal
