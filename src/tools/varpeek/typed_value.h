#pragma once

// The values that varpeek reads and stores, by the type of their record. Besides the types of
// VariableType, segments of older writers may hold a fixed-point value (9) and short texts kept in the
// value field itself (16 and 17).

#include "utils/base/VariableRecord.h"

namespace orbel {

/// What became of a value given to a variable.
enum class Assignment {
  kStored,
  kNoValueOfType,  ///< A number with anything after its digits, or one that the variable cannot hold.
  kNotAssignable,  ///< A fixed-point value or a type unknown to varpeek, after the line that says so.
};

/// Converts the text by the record's type and stores it in the segment's byte order, so that the owner
/// reads it at once. Integers take C's base prefixes ("0x10", "020"). The value stays unchanged unless it
/// is stored.
[[nodiscard]] Assignment storeVariableValue(VariableRecord& record, const char* text, bool sameOrder);

/// Whether the value is zero, or the text empty. Records without a value never are.
bool holdsZero(const VariableRecord& record, bool sameOrder);

}  // namespace orbel
