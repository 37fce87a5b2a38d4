#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "utils/base/byte_cursor.h"

/// Type codes of shared variables. Log elements and metadata fields use the same numbers.
enum class VariableType : uint16_t {
  Int32 = 4,
  Uint32 = 5,
  Int64 = 6,
  Uint64 = 7,
  Float = 8,
  Double = 10,
  Text = 18,
  Binary = 19,
  Node = 32,
};

/// "int32", "text" and so on, or "unknown".
const char* variableTypeName(VariableType type);

/// The storage of a shared variable, in the writer's byte order. The name follows at kNameOffset, and
/// the text area runs from the end of the name to the end of the block.
///
/// The functions that take `sameOrder` trust the lengths in the record, so a record of another
/// process must come from SharedMemorySegment::nextRecord, which checks them.
struct VariableRecord {
  static constexpr size_t kNameOffset = 28;
  /// What `blockLength` counts besides name and text: the allocation record and the fields below.
  static constexpr size_t kOverhead = 68;

// Records of a compact region are aligned to four bytes only.
#pragma pack(push, 4)
  struct Fields {
    uint64_t value;
    int64_t parentOffset;  ///< From the start of the region; 0 at the top level.
    uint32_t blockLength;
    uint32_t textLength;  ///< Counts the terminator, if there is one.
    VariableType type;
    uint16_t nameLength;  ///< Counts the terminator.
  } fields;
#pragma pack(pop)

  VariableType type(bool sameOrder = true) const;

  /// The value field read as a T, which is at most eight bytes wide.
  template <typename T>
  T number(bool sameOrder = true) const {
    T value;
    std::memcpy(&value, &fields.value, sizeof value);
    return sameOrder ? value : orbel::byteSwapped(value);
  }
  template <typename T>
  void setNumber(T value, bool sameOrder = true) {
    if (!sameOrder) value = orbel::byteSwapped(value);
    std::memcpy(&fields.value, &value, sizeof value);
  }

  uint32_t blockLength(bool sameOrder = true) const;
  std::string_view name(bool sameOrder = true) const;
  size_t textCapacity(bool sameOrder = true) const;

  /// The text up to its first zero byte or the capacity; a text that fills the area has no terminator.
  std::string_view text(bool sameOrder = true) const;

  /// Stores as much of the text and its terminator as fits. Safe in a signal handler.
  void setText(std::string_view text, bool sameOrder = true);

  /// Zeroes the area behind the stored text, as `textLength` gives it.
  void clearAfterText(bool sameOrder = true);
};
static_assert(sizeof(VariableRecord) == VariableRecord::kNameOffset);

/// Bits of the mask of formatVariableRecord.
inline constexpr uint32_t kShowVariableName = 0x1;
inline constexpr uint32_t kShowVariableValue = 0x2;
inline constexpr uint32_t kShowVariableType = 0x4;
inline constexpr uint32_t kShowVariableEquals = 0x8;

/// Writes the chosen parts of "path/name = uint32 42", cut to `length`, and returns the buffer.
char* formatVariableRecord(const VariableRecord* record, char* buffer, size_t length, uint32_t mask,
                           const char* path, bool sameOrder);

/// A path names the nearest ancestors only.
inline constexpr size_t kMaxVariablePathDepth = 16;

/// Writes "/outer/inner", the record's ancestors, cut to `room`. Returns its length, or -1 with an
/// empty text when a parent offset leads to no sound record or the parents form a loop.
int variableRecordPath(const VariableRecord* record, char* buffer, size_t room, const void* region,
                       size_t regionSize, bool sameOrder);

namespace orbel {

/// The record at the start of `bytes`, or null unless it is aligned and its name and text lie within them.
const VariableRecord* checkedVariableRecord(std::string_view bytes, bool sameOrder);

}  // namespace orbel
