#pragma once

// A buffer region is a flat stretch of memory that holds its own bookkeeping: a header, and records
// linked by offsets. It means the same wherever, and by whichever process, it is mapped.

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr uint32_t kByteOrderMarker = 0x11223344;

/// The header, whose `Word` is 64 bits wide in the full form and 32 in the compact one.
#pragma pack(push, 4)
template <typename Word>
struct BasicRegionHeader {
  char magic[8];
  uint8_t headerSize;  ///< Tells the two forms apart.
  char owner[47];      ///< "name:pid"
  uint64_t byteOrderMarker;
  Word size;
  uint32_t freeHead;
  uint32_t lock;
  Word activeHead;
  Word activeTail;
};
#pragma pack(pop)

template <typename Word>
struct BasicAllocationRecord {
  /// The used length of a slot that is reserved but not yet filled.
  static constexpr Word kUnfilled = ~Word{0};

  Word self;
  Word dataOffset;
  Word blockLength;
  Word usedLength;
  Word next;
};

using RegionHeader = BasicRegionHeader<uint64_t>;
using CompactRegionHeader = BasicRegionHeader<uint32_t>;
using AllocationRecord = BasicAllocationRecord<uint64_t>;
using CompactAllocationRecord = BasicAllocationRecord<uint32_t>;

static_assert(sizeof(RegionHeader) == 96 && sizeof(AllocationRecord) == 40);
static_assert(sizeof(CompactRegionHeader) == 84 && sizeof(CompactAllocationRecord) == 20);

/// Write a header with empty lists.
void writeRegionHeader(RegionHeader* header, std::string_view owner, std::string_view magic, uint64_t size);
void writeCompactRegionHeader(CompactRegionHeader* header, std::string_view owner, std::string_view magic,
                              uint32_t size);
