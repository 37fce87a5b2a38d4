#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#include "utils/base/byte_cursor.h"
#include "utils/base/region_layout.h"

namespace orbel {

enum class RegionList { Free, Active };

/// An allocation record in the reader's own form and byte order, known to lie within its region.
struct RegionBlock {
  uint64_t offset;          ///< Where the record was found.
  AllocationRecord record;  ///< As read.
  std::string_view data;    ///< The whole block.

  /// The used bytes, or none while the slot is being filled or when they pass the block.
  std::optional<std::string_view> usedBytes() const {
    if (record.usedLength > data.size()) return std::nullopt;
    return data.substr(0, record.usedLength);
  }
};

/// The state of one walk along a list.
struct RegionCursor {
  enum class State { Fresh, Walking, Ended, BadRecord, SelfLoop, Loop };

  bool damaged() const { return state != State::Fresh && state != State::Walking && state != State::Ended; }

  State state = State::Fresh;
  uint64_t visited = 0;
  uint64_t current = 0;
  uint64_t next = 0;
  uint64_t limit = 0;  ///< With more records than this, the list loops.
};

/// Reads a region of either form and byte order, and trusts nothing in it. Every reader of another
/// process's region goes through here.
///
///   RegionCursor cursor;
///   while (const auto block = view.step(RegionList::Active, cursor)) use(block->data);
class RegionView {
 public:
  RegionView(const void* start, uint64_t size);

  /// False for a region shorter than its header, whose lists then read as damaged.
  bool valid() const { return bytes_.size() >= headerSize(); }
  std::string_view bytes() const { return bytes_; }
  bool compact() const { return compact_; }
  bool sameOrder() const { return order_ == std::endian::native; }
  size_t headerSize() const { return compact_ ? sizeof(CompactRegionHeader) : sizeof(RegionHeader); }
  size_t recordSize() const { return compact_ ? sizeof(CompactAllocationRecord) : sizeof(AllocationRecord); }

  /// The header's fields, in the reader's form and byte order; zeros for an invalid region.
  RegionHeader header() const;
  std::string_view owner() const;

  /// The record at an offset, or none unless it is aligned and lies, with its block, within the region.
  std::optional<RegionBlock> blockAt(uint64_t offset) const;

  /// The next record of a list; none at its end, at a bad record, or where one would come a second time.
  std::optional<RegionBlock> step(RegionList list, RegionCursor& cursor) const;

  /// A walk that starts at the record at `offset` rather than at the head of its list.
  RegionCursor cursorAt(uint64_t offset) const;

 private:
  uint64_t word(ByteCursor& in) const { return compact_ ? in.u32() : in.u64(); }

  /// How many records a looping list has; for any other list, how many the region has room for.
  uint64_t distinctRecords(uint64_t head) const;

  std::string_view bytes_;
  bool compact_;
  std::endian order_;
};

}  // namespace orbel
