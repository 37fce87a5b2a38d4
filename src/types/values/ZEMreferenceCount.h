#pragma once

#include <atomic>
#include <cstdint>

/// Base of every shared storage, and of objects and methods. The count starts at 1, changes
/// atomically, and the reference that brings it to 0 deletes the storage. The contents are not
/// locked: a storage is only changed while one holder has it to itself.
class ZEMreferenceCount {
 public:
  ZEMreferenceCount() = default;
  ZEMreferenceCount(const ZEMreferenceCount&) = delete;
  ZEMreferenceCount& operator=(const ZEMreferenceCount&) = delete;
  virtual ~ZEMreferenceCount() = default;

  /// A new storage with count 1 that copies one level of this one; null where that has no meaning.
  virtual ZEMreferenceCount* deepCopy() const { return nullptr; }

  int32_t referenceCount() const { return count_.load(std::memory_order_acquire); }

  void addReference() const { count_.fetch_add(1, std::memory_order_relaxed); }

  /// Adds a reference unless the count has reached 0. For registries, which can still see an entry
  /// while its destructor waits for their lock.
  [[nodiscard]] bool tryAddReference() const {
    int32_t count = count_.load(std::memory_order_relaxed);
    while (count != 0) {
      if (count_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
    }
    return false;
  }

  /// Returns the new count.
  int32_t removeReference() const {
    const int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) destroy();
    return count;
  }

  /// Trades the caller's reference for one on a storage that nobody else holds.
  [[nodiscard]] ZEMreferenceCount* makeUnique() {
    if (referenceCount() < 2) return this;
    ZEMreferenceCount* copy = deepCopy();
    if (copy == nullptr || copy == this) return this;
    removeReference();
    return copy;
  }

 private:
  [[gnu::noinline]] void destroy() const { delete this; }

  mutable std::atomic<int32_t> count_{1};
};
