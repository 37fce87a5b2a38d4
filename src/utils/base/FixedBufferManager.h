#pragma once

#include <string_view>

#include "utils/base/BufferRegion.h"

/// Carves blocks from the top of a region downwards, and never takes one back.
class FixedBufferManager final : public BufferRegion {
 public:
  /// Formats the region. Block sizes are rounded up to a multiple of `granule`.
  FixedBufferManager(void* region, uint64_t size, uint64_t granule, std::string_view owner,
                     std::string_view magic);

  /// Attaches to a region that is already formatted.
  FixedBufferManager(void* region, uint64_t size);

  /// Null, after a message, when no free block is large enough. The block's length counts its record.
  AllocationRecord* allocate(uint64_t size) override;
  void release(AllocationRecord*) override {}
  uint64_t recordOverhead() const override { return sizeof(AllocationRecord); }

 private:
  AllocationRecord* carve(uint64_t size);
};
