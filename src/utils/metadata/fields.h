#pragma once

// The values in the fields of a record. Fields are not aligned, and nothing here needs them to be.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "utils/base/number_text.h"
#include "utils/metadata/UniversalMetaData.hpp"

/// Copies one field into a record of another layout, converting its type. Without a source record it
/// clears the field; a destination of unknown type stays as it is. Returns 0 if a description is
/// missing, else 1.
///
/// Integers keep their low bits, floating values saturate, and decimals are cut off for an integer.
int convertMetaDataField(const UniversalMetaData_FieldDescription* source,
                         const UniversalMetaData_FieldDescription* destination, const void* sourceRecord,
                         void* destinationRecord);

namespace orbel {

using FieldDescription = UniversalMetaData_FieldDescription;
using MetaDataHeader = UniversalMetaData_ReferenceFileHeader;
using RecordPrefix = UniversalMetaData_ReferenceRecordHeader;

/// Records are padded to a multiple of this.
inline constexpr size_t kRecordAlignment = 8;

/// Leaves room for the terminator.
inline constexpr size_t kMaxFieldNameLength = sizeof(FieldDescription::name) - 1;

struct FieldTypeInfo {
  uint8_t code;
  uint8_t valueSize;  ///< 0 for a text, which takes its `fieldLen`.
  std::string_view name;
};

/// For a code that is not known, the entry named "unknown".
const FieldTypeInfo& fieldTypeInfo(uint8_t code);

inline std::string_view nameOf(const FieldDescription& field) {
  return AS_TEXT_BUFFER(field.name, sizeof field.name);
}

/// Nothing for an unknown type. A text or character refers to the record.
using FieldValue = std::variant<std::monostate, int64_t, uint64_t, double, ScaledNumber, std::string_view>;

/// The record must hold the field. A CBOEdecimal too large for 64 bits comes as a double.
FieldValue loadField(const FieldDescription& field, const void* record);

/// Converts the value to the field's type and fills the field's `fieldLen` bytes, and no more.
void storeField(const FieldDescription& field, void* record, const FieldValue& value);

/// Exact for the 15 decimals that a stored number can have.
std::string scaledText(ScaledNumber number);

}  // namespace orbel
