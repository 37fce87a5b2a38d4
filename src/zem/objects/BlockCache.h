#pragma once

#include <array>
#include <cstddef>

namespace orbel {

/// Blocks that one kernel thread has given back, kept for its next requests of the same class of size, so
/// that a call and its return need not go to the heap. A block may come back on another kernel thread
/// than the one that made it: it is only memory, and joins that thread's cache.
///
/// Each class keeps at most `kDepth` blocks; the rest, and all that are kept when the kernel thread ends,
/// go to `release`. Builds that look for uses of freed memory keep nothing, so that each use is seen.
template <size_t kClasses, void (*release)(void*)>
class BlockCache {
 public:
  static constexpr size_t kDepth = 16;

  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    gone_ = true;
    for (size_t sizeClass = 0; sizeClass < kClasses; ++sizeClass) {
      while (kept_[sizeClass] != 0) release(blocks_[sizeClass][--kept_[sizeClass]]);
    }
  }

  /// A kept block of the class, or null.
  static void* take(size_t sizeClass) {
    BlockCache* cache = ofThisKernelThread(sizeClass);
    if (cache == nullptr || cache->kept_[sizeClass] == 0) return nullptr;
    return cache->blocks_[sizeClass][--cache->kept_[sizeClass]];
  }

  /// False when the block was not kept, and still belongs to the caller.
  static bool keep(size_t sizeClass, void* block) {
    BlockCache* cache = ofThisKernelThread(sizeClass);
    if (cache == nullptr || cache->kept_[sizeClass] == kDepth) return false;
    cache->blocks_[sizeClass][cache->kept_[sizeClass]++] = block;
    return true;
  }

  /// Whether blocks of the class are kept at all.
  static constexpr bool keeps(size_t sizeClass) { return kEnabled && sizeClass < kClasses; }

 private:
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kEnabled = false;
#else
  static constexpr bool kEnabled = true;
#endif

  /// Null for a class that is not kept, and once the kernel thread's cache is gone.
  static BlockCache* ofThisKernelThread(size_t sizeClass) {
    if (!keeps(sizeClass) || gone_) return nullptr;
    static thread_local BlockCache cache;
    return &cache;
  }

  static constinit inline thread_local bool gone_ = false;
  std::array<std::array<void*, kDepth>, kClasses> blocks_{};
  std::array<size_t, kClasses> kept_{};
};

}  // namespace orbel
