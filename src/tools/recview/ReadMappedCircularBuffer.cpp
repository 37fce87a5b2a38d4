#include "tools/recview/ReadMappedCircularBuffer.h"

#include <algorithm>

#include "utils/base/SharedMemorySegment.h"
#include "utils/base/mapped_file.h"
#include "utils/logging/LogManager.h"

using orbel::RegionCursor;

ReadMappedCircularBuffer::ReadMappedCircularBuffer(const char* fileName) {
  uint64_t length = 0;
  void* region = openMappedSegment(fileName, &length, kMapReadOnly, kLogRingMagic);
  if (region == nullptr || length == 0) return;
  ring_ = std::make_unique<CircularBufferManager>(region, length);
  ring_->setOwnership(BufferRegion::Ownership::Mapping);
}

ReadMappedCircularBuffer::ReadMappedCircularBuffer(uint64_t regionLength, void* region)
    : ring_(std::make_unique<CircularBufferManager>(region, regionLength)) {}

ReadMappedCircularBuffer::~ReadMappedCircularBuffer() = default;

int32_t ReadMappedCircularBuffer::processRecords() {
  if (!ring_) return -1;
  if (const int32_t begun = beginRecords(ring_->start(), ring_->size()); begun < 0) return begun;
  const int32_t count = walk(RegionCursor{});
  endRecords();
  return count;
}

int32_t ReadMappedCircularBuffer::processRecordsFrom(const AllocationRecord* slot) {
  records_ = 0;
  usedBytes_ = blockBytes_ = 0;
  if (!ring_ || slot == nullptr) return 0;
  const auto offset = reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(ring_->start());
  return walk(ring_->view().cursorAt(offset));
}

int32_t ReadMappedCircularBuffer::processRecord(const orbel::RegionBlock& slot) {
  return processData(slot.data.data(), slot.record.usedLength);
}

int32_t ReadMappedCircularBuffer::walk(RegionCursor cursor) {
  records_ = 0;
  usedBytes_ = blockBytes_ = 0;
  while (const auto slot = ring_->view().step(orbel::RegionList::Active, cursor)) {
    // A slot that is being filled has the used length of all ones.
    if (!slot->usedBytes()) continue;
    processRecord(*slot);
    ++records_;
    usedBytes_ += slot->record.usedLength;
    blockBytes_ += slot->record.blockLength;
  }
  return static_cast<int32_t>(std::min<uint32_t>(records_, INT32_MAX));
}
