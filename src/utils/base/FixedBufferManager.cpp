#include "utils/base/FixedBufferManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "utils/base/round_up.h"

namespace {

constexpr uint64_t kRecordSize = sizeof(AllocationRecord);
constexpr uint64_t kFirstRecord = sizeof(RegionHeader);
constexpr uint64_t kFirstData = kFirstRecord + kRecordSize;

}  // namespace

FixedBufferManager::FixedBufferManager(void* region, uint64_t size, uint64_t granule, std::string_view owner,
                                       std::string_view magic)
    : BufferRegion(region, size, std::max<uint64_t>(granule, 1), Ownership::Borrowed) {
  if (!format(owner, magic) || size < kFirstData) return;
  const uint64_t alignedEnd = size - size % alignof(AllocationRecord);
  *recordAt(kFirstRecord) = {kFirstRecord, kFirstData, alignedEnd - kFirstData, AllocationRecord::kUnfilled,
                             0};
  freeHead() = kFirstRecord;
}

FixedBufferManager::FixedBufferManager(void* region, uint64_t size)
    : BufferRegion(region, size, 1, Ownership::Borrowed) {}

AllocationRecord* FixedBufferManager::allocate(uint64_t wanted) {
  if (AllocationRecord* record = allocatable() && wanted < size() ? carve(wanted) : nullptr) return record;
  std::fprintf(stderr, "TODO:  FixedBufferManager out of free blocks at %s:%d blockDimensions=%" PRIu64 "\n",
               __FILE__, __LINE__, size());
  return nullptr;
}

AllocationRecord* FixedBufferManager::carve(uint64_t wanted) {
  const uint64_t need =
      orbel::roundUp(orbel::roundUp(wanted, slotSize()), alignof(AllocationRecord)) + kRecordSize;
  const Lock lock(*this);

  // Nothing is ever freed, so the free list is at most the remainder of the first block.
  if (freeHead() == 0) return nullptr;
  AllocationRecord* record = recordAt(freeHead());
  if (record->blockLength < need) return nullptr;

  if (record->blockLength - need >= slotSize() + kRecordSize) {
    record->blockLength -= need;
    const uint64_t offset = record->self + record->blockLength;
    record = recordAt(offset);
    *record = {offset, offset + kRecordSize, need, 0, 0};
  } else {
    freeHead() = static_cast<uint32_t>(record->next);
  }
  record->usedLength = wanted + kRecordSize;
  appendActive(record);
  return record;
}
