#include "zem/threads/MemoryReserve.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>

namespace {

/// Enough for a log record, an exception's thread and a reply, many times over. Mapped rather than
/// allocated, so that giving it back returns the address space itself to every allocator.
constexpr size_t kReserveBytes = size_t{2} << 20;

void* mapBytes(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

std::atomic<void*> reserve{mapBytes(kReserveBytes)};

}  // namespace

void orbel::releaseMemoryReserve() {
  if (void* block = reserve.exchange(nullptr)) munmap(block, kReserveBytes);
}

// Only taken when as much again is free beside it, so that taking it back does not starve whatever runs
// next while something still holds the rest of memory.
void orbel::restoreMemoryReserve() {
  if (reserve.load(std::memory_order_relaxed) != nullptr) return;
  void* const both = mapBytes(2 * kReserveBytes);
  if (!both) return;
  munmap(static_cast<char*>(both) + kReserveBytes, kReserveBytes);
  void* none = nullptr;
  if (!reserve.compare_exchange_strong(none, both)) munmap(both, kReserveBytes);
}
