#include "utils/base/BufferRegion.h"

#include <sched.h>
#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

using orbel::RegionBlock;
using orbel::RegionCursor;
using orbel::RegionList;

namespace {

constexpr unsigned kSpinsBeforeYield = 256;

struct ListTotals {
  uint64_t records = 0;
  uint64_t usedBytes = 0;
  uint64_t blockBytes = 0;
};

void printRecord(RegionList list, const RegionBlock& block) {
  const AllocationRecord& record = block.record;
  std::fprintf(stderr,
               "%s offset_allocRecord=%" PRIu64 " offset_block=%" PRIu64 " blocklen=%" PRIu64
               " usedLen=%" PRIu64 " nextInChain=%" PRIu64,
               list == RegionList::Free ? "FREE" : "ACTIVE", record.self, record.dataOffset,
               record.blockLength, record.usedLength, record.next);
  if (list == RegionList::Active) {
    const std::string_view text = block.usedBytes().value_or("");
    std::fputs(" text=", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  std::fputc('\n', stderr);
}

const char* damageName(RegionCursor::State state) {
  if (state == RegionCursor::State::SelfLoop) return "self-LOOP";
  return state == RegionCursor::State::Loop ? "LOOP" : "bad offset";
}

/// The totals of a sound list; none, after a message, for a damaged one.
std::optional<ListTotals> checkList(const orbel::RegionView& view, RegionList list, bool print,
                                    unsigned check) {
  ListTotals totals;
  RegionCursor cursor;
  while (const auto block = view.step(list, cursor)) {
    if (print) printRecord(list, *block);
    ++totals.records;
    totals.usedBytes += block->usedBytes().value_or("").size();
    totals.blockBytes += block->record.blockLength;
  }
  if (!cursor.damaged()) return totals;
  std::fprintf(stderr, "CORRUPTION:  %s on %s block list at record %" PRIu64 " check %u\n",
               damageName(cursor.state), list == RegionList::Free ? "free" : "active", cursor.visited, check);
  return std::nullopt;
}

}  // namespace

BufferRegion::Lock::Lock(const BufferRegion& region) : header_(region.header()) {
  // The address of this object tells a debugger which thread holds the lock.
  const uint32_t token = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)) | 1;
  const std::atomic_ref word(header_.lock);
  for (unsigned pass = 1;; ++pass) {
    uint32_t holder = word.load(std::memory_order_relaxed);
    if (holder == 0 && word.compare_exchange_weak(holder, token, std::memory_order_acquire)) return;
    if (pass % kSpinsBeforeYield == 0) sched_yield();
  }
}

BufferRegion::Lock::~Lock() { std::atomic_ref(header_.lock).store(0, std::memory_order_release); }

BufferRegion::BufferRegion(void* region, uint64_t size, uint64_t slotSize, Ownership ownership)
    : start_(static_cast<char*>(region)),
      size_(size),
      slotSize_(slotSize),
      slotCount_(size < sizeof(RegionHeader)
                     ? 0
                     : (size - sizeof(RegionHeader)) / (slotSize + sizeof(AllocationRecord))),
      ownership_(ownership),
      view_(region, size) {}

BufferRegion::~BufferRegion() {
  if (ownership_ == Ownership::Heap) std::free(start_);
  if (ownership_ == Ownership::Mapping) munmap(start_, size_);
}

void BufferRegion::reset(void* region, uint64_t size, uint64_t slotSize, Ownership ownership) {
  if (ownership_ == Ownership::Heap && start_ != region) std::free(start_);
  start_ = static_cast<char*>(region);
  size_ = size;
  slotSize_ = slotSize;
  ownership_ = ownership;
  view_ = {region, size};
}

bool BufferRegion::format(std::string_view owner, std::string_view magic) {
  if (size_ < sizeof(RegionHeader)) return false;
  writeRegionHeader(&header(), owner, magic, size_);
  view_ = {start_, size_};
  return true;
}

void BufferRegion::appendActive(AllocationRecord* record) {
  record->next = 0;
  if (const uint64_t tail = header().activeTail; tail != 0) {
    recordAt(tail)->next = record->self;
  } else {
    header().activeHead = record->self;
  }
  header().activeTail = record->self;
}

AllocationRecord* BufferRegion::checkedRecord(uint64_t offset) const {
  return view_.blockAt(offset) ? recordAt(offset) : nullptr;
}

std::optional<RegionBlock> BufferRegion::blockOf(const AllocationRecord* record) const {
  return view_.blockAt(reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(start_));
}

AllocationRecord* BufferRegion::firstActive() const { return checkedRecord(view_.header().activeHead); }

AllocationRecord* BufferRegion::firstFree() const { return checkedRecord(view_.header().freeHead); }

AllocationRecord* BufferRegion::next(const AllocationRecord* record) const {
  const auto block = blockOf(record);
  return block ? checkedRecord(block->record.next) : nullptr;
}

char* BufferRegion::dataAddress(const AllocationRecord* record) const {
  const auto block = blockOf(record);
  return block ? start_ + block->record.dataOffset : nullptr;
}

int BufferRegion::dump(int verbosity) const {
  static std::atomic<unsigned> dumps = 0;
  const unsigned check = ++dumps;
  const auto free = checkList(view_, RegionList::Free, verbosity >= 2, check);
  if (!free) return 1;
  const auto active = checkList(view_, RegionList::Active, verbosity >= 2, check);
  if (!active) return 1;
  if (verbosity >= 1) {
    std::fprintf(stderr,
                 "freeRecordCount: %" PRIu64 "\nactiveRecordCount: %" PRIu64 "\ntotalUsedBytes: %" PRIu64
                 "\ntotalActiveBytes: %" PRIu64 "\n",
                 free->records, active->records, active->usedBytes, active->blockBytes);
  }
  return 0;
}
