#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <string_view>

#include "utils/base/BufferRegion.h"

/// A pool of equal slots whose active list is a queue in the order of allocation. The records lie
/// together behind the header, so formatting a ring touches none of its data pages.
class CircularBufferManager final : public BufferRegion {
 public:
  /// The smallest region that holds a number of slots.
  static constexpr uint64_t sizeFor(uint64_t slots, uint64_t slotSize) {
    return sizeof(RegionHeader) + slots * (sizeof(AllocationRecord) + slotSize);
  }

  /// Formats the region.
  CircularBufferManager(void* region, uint64_t size, uint64_t slotSize, std::string_view owner,
                        std::string_view magic);

  /// Attaches to a region that is already formatted, without writing to it.
  CircularBufferManager(void* region, uint64_t size);

  /// Waits for a free slot; the size is ignored. Null only for a ring that can never give one.
  AllocationRecord* allocate(uint64_t size = 0) override;

  /// Like `allocate`, but gives null once `giveUp()` holds.
  template <typename Predicate>
  AllocationRecord* allocateUnless(Predicate giveUp) {
    if (!allocatable() || slotCount() == 0) return nullptr;
    for (unsigned pass = 1; !giveUp(); ++pass) {
      if (AllocationRecord* slot = tryAllocate()) return slot;
      awaitFreeSlot(pass);
    }
    return nullptr;
  }

  /// Frees an active slot, wherever it stands in the queue.
  void release(AllocationRecord* slot) override;
  uint64_t recordOverhead() const override { return 0; }

  /// For the slots that this manager allocated; unlike `dataAddress` they check nothing.
  std::span<char> dataOf(const AllocationRecord* slot) const {
    return {start() + slot->dataOffset, slot->blockLength};
  }
  static size_t indexOf(const AllocationRecord* slot) {
    return (slot->self - sizeof(RegionHeader)) / sizeof(AllocationRecord);
  }

  /// Storing the used length publishes the slot's data to whoever loads it.
  static void setUsedLength(AllocationRecord* slot, uint64_t length) {
    std::atomic_ref(slot->usedLength).store(length, std::memory_order_release);
  }
  static uint64_t usedLength(AllocationRecord* slot) {
    return std::atomic_ref(slot->usedLength).load(std::memory_order_acquire);
  }

  /// The ring's one consumer works through the queue with these two: the oldest active slot that it has
  /// not claimed, or null; and the claim of that slot, which may then stay active for as long as it likes.
  AllocationRecord* oldestUnclaimed() const;
  void claim(AllocationRecord* slot);

  /// For a forked child, in which the other threads' slots and lock would never be released: starts
  /// again with all slots free, in memory that the parent does not share.
  void restartPrivately();

 private:
  void chainFreeSlots();
  AllocationRecord* tryAllocate();
  void awaitFreeSlot(unsigned pass);
  bool unlinkActive(const AllocationRecord* slot);

  uint64_t lastClaimed_ = 0;  ///< The claimed slots are the active list up to this one. Under the lock.
  std::atomic<unsigned> sleepers_ = 0;
};
