#include "utils/base/CircularBufferManager.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace {

constexpr unsigned kPassesPerSleep = 16;

/// A release in this process ends the sleep early; one in another process is noticed after it.
constexpr timespec kLongestSleep{0, 100'000'000};

void sleepWhileZero(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, 0, &kLongestSleep); }

void wakeSleepers(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX); }

}  // namespace

CircularBufferManager::CircularBufferManager(void* region, uint64_t size, uint64_t slotSize,
                                             std::string_view owner, std::string_view magic)
    : BufferRegion(region, size, slotSize, Ownership::Borrowed) {
  if (format(owner, magic)) chainFreeSlots();
}

CircularBufferManager::CircularBufferManager(void* region, uint64_t size)
    : BufferRegion(region, size, 1, Ownership::Borrowed) {}

void CircularBufferManager::chainFreeSlots() {
  const uint64_t firstData = sizeof(RegionHeader) + slotCount() * sizeof(AllocationRecord);
  uint64_t next = 0;
  for (uint64_t i = slotCount(); i-- > 0;) {
    const uint64_t self = sizeof(RegionHeader) + i * sizeof(AllocationRecord);
    *recordAt(self) = {self, firstData + i * slotSize(), slotSize(), AllocationRecord::kUnfilled, next};
    next = self;
  }
  freeHead() = static_cast<uint32_t>(next);
}

AllocationRecord* CircularBufferManager::allocate(uint64_t /*size*/) {
  return allocateUnless([] { return false; });
}

AllocationRecord* CircularBufferManager::tryAllocate() {
  if (freeHead().load(std::memory_order_relaxed) == 0) return nullptr;
  const Lock lock(*this);
  const uint32_t head = freeHead().load(std::memory_order_relaxed);
  if (head == 0) return nullptr;

  AllocationRecord* slot = recordAt(head);
  freeHead().store(static_cast<uint32_t>(slot->next), std::memory_order_relaxed);
  setUsedLength(slot, AllocationRecord::kUnfilled);
  appendActive(slot);
  return slot;
}

void CircularBufferManager::awaitFreeSlot(unsigned pass) {
  if (pass % kPassesPerSleep != 0) {
    sched_yield();
    return;
  }
  ++sleepers_;
  sleepWhileZero(&header().freeHead);
  --sleepers_;
}

bool CircularBufferManager::unlinkActive(const AllocationRecord* slot) {
  uint64_t previous = 0;
  for (uint64_t offset = header().activeHead; offset != slot->self; offset = recordAt(offset)->next) {
    if (offset == 0) return false;
    previous = offset;
  }
  if (previous != 0) {
    recordAt(previous)->next = slot->next;
  } else {
    header().activeHead = slot->next;
  }
  if (header().activeTail == slot->self) header().activeTail = previous;
  if (lastClaimed_ == slot->self) lastClaimed_ = previous;
  return true;
}

void CircularBufferManager::release(AllocationRecord* slot) {
  {
    const Lock lock(*this);
    if (!unlinkActive(slot)) return;
    slot->next = freeHead().load(std::memory_order_relaxed);
    const auto self = static_cast<uint32_t>(slot->self);
    if (slot->next != 0) return freeHead().store(self, std::memory_order_relaxed);

    // The ring was full. Sequential consistency makes a thread that is about to sleep either see this
    // slot or be counted below.
    freeHead().store(self);
  }
  if (sleepers_ != 0) wakeSleepers(&header().freeHead);
}

AllocationRecord* CircularBufferManager::oldestUnclaimed() const {
  const Lock lock(*this);
  const uint64_t offset = lastClaimed_ != 0 ? recordAt(lastClaimed_)->next : header().activeHead;
  return offset != 0 ? recordAt(offset) : nullptr;
}

void CircularBufferManager::claim(AllocationRecord* slot) {
  const Lock lock(*this);
  lastClaimed_ = slot->self;
}

void CircularBufferManager::restartPrivately() {
  if (!allocatable()) return;
  RegionHeader fresh = header();
  fresh.lock = 0;
  fresh.activeHead = fresh.activeTail = 0;
  if (ownership() != Ownership::Heap) {
    void* region = mmap(nullptr, size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return reset(nullptr, 0, slotSize(), Ownership::Borrowed);
    *static_cast<RegionHeader*>(region) = fresh;
    reset(region, size(), slotSize(), Ownership::Mapping);
  }
  header() = fresh;
  chainFreeSlots();
  lastClaimed_ = 0;
  sleepers_ = 0;
}
