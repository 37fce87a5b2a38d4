#pragma once

// The layout of a metadata file: a header, one description for each field, then the records, all in the
// host's byte order. The headers that `tabload --cpp` writes include this file, so it stands alone: it
// needs no library and no more than C++17.

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

/// The types of fields. The numbers are those of shared variables, where these have the type.
enum MetaDataType : uint8_t {
  SMV_TYPE_UNSIGNED = 1,  ///< One byte.
  SMV_TYPE_INT32 = 4,
  SMV_TYPE_UINT32 = 5,
  SMV_TYPE_INT64 = 6,
  SMV_TYPE_UINT64 = 7,
  SMV_TYPE_FLOAT = 8,
  SMV_TYPE_FIXED = 9,  ///< The two members of VariableFixedPointValue, in 12 bytes.
  SMV_TYPE_DOUBLE = 10,
  SMV_TYPE_CHAR = 16,
  SMV_TYPE_STRING = 18,                          ///< Padded with zeros; unterminated if it fills the field.
  SMV_TYPE_CBOE_DECIMAL = SMV_TYPE_FIXED | 128,  ///< A signed exponent byte, then a big-endian mantissa.
};

/// The group of the fields that are not optional.
inline constexpr uint8_t kPlainFieldGroup = 1;

struct UniversalMetaData_ReferenceFileHeader {
  char magicNumber[8];        ///< Padded with zeros; unterminated if it fills the field.
  uint8_t headerLength;       ///< Where the descriptions start.
  uint8_t descriptionLength;  ///< How far apart they are.
  uint16_t totalFields;
  uint16_t recordLength;  ///< 0 for records of variable length, each with its own prefix.
  uint16_t reserved1;
  uint32_t totalRecords;
  uint32_t reserved2;
};

struct UniversalMetaData_FieldDescription {
  uint8_t fieldGroup;
  uint8_t fieldType;
  uint16_t offset;  ///< From the start of the record or its prefix, when every group is present.
  uint16_t fieldLen;
  uint8_t reserved[2];
  char name[16];
};

/// The prefix of a variable-length record. The values of the present groups follow without gaps.
struct UniversalMetaData_ReferenceRecordHeader {
  /// The bit of a field's group in `presentGroups`.
  static constexpr uint64_t bitOf(uint8_t fieldGroup) { return uint64_t{1} << ((fieldGroup - 1U) % 64); }

  uint16_t totalLength = 0;  ///< With this prefix and the padding.
  uint8_t version = 1;
  uint8_t reserved[5] = {};
  uint64_t presentGroups = 0;
};

static_assert(sizeof(UniversalMetaData_ReferenceFileHeader) == 24);
static_assert(sizeof(UniversalMetaData_FieldDescription) == 24);
static_assert(sizeof(UniversalMetaData_ReferenceRecordHeader) == 16);

/// The number `value` / 10^`decimals`.
struct VariableFixedPointValue {
  static constexpr uint32_t kMaxDecimals = 15;
  static constexpr size_t kTextSize = 40;

  /// Writes every decimal, and the point even without any. Beyond kMaxDecimals it writes an exponent.
  void format(char (&text)[kTextSize]) const {
    if (decimals > kMaxDecimals) {
      std::snprintf(text, kTextSize, "%" PRId64 "e-%" PRIu32, value, decimals);
      return;
    }
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const int length = std::snprintf(text, kTextSize, "%s%0*" PRIu64, value < 0 ? "-" : "",
                                     static_cast<int>(decimals) + 1, magnitude);
    char* point = text + length - decimals;
    std::memmove(point + 1, point, decimals + 1);
    *point = '.';
  }

  int64_t value;
  uint32_t decimals;
};

/// The number is taken by value because it may be a member of a packed structure.
template <typename Stream>
Stream& operator<<(Stream& stream, VariableFixedPointValue number) {
  char text[VariableFixedPointValue::kTextSize];
  number.format(text);
  stream << text;
  return stream;
}

/// The text in a field: up to the first zero byte, or the whole field.
inline std::string_view AS_TEXT_BUFFER(const char* field, size_t size) {
  const std::string_view whole(field, size);
  return whole.substr(0, whole.find('\0'));
}

#define DESCRIBE_OPTIONAL_FIELD_OF_CLASS(group, member, type, Record) \
  { group, type, offsetof(Record, member), sizeof(Record::member), {}, #member }

#define DESCRIBE_FIELD_OF_CLASS(member, type, Record) \
  { kPlainFieldGroup, type, offsetof(Record, member), sizeof(Record::member), {}, #member }

/// For a field whose name is no member name: the member holds the field, and the field keeps its name.
#define DESCRIBE_NAMED_OPTIONAL_FIELD_OF_CLASS(group, member, name, type, Record) \
  { group, type, offsetof(Record, member), sizeof(Record::member), {}, name }

#define DESCRIBE_NAMED_FIELD_OF_CLASS(member, name, type, Record) \
  { kPlainFieldGroup, type, offsetof(Record, member), sizeof(Record::member), {}, name }

/// Links a record type to its descriptions. A generated header defines the members for its type.
template <typename Record>
struct MetaDataForFeed {
  static const UniversalMetaData_FieldDescription* fieldDescriptionTable;
  static const uint32_t totalFields;
  static const char magicNumber[sizeof(UniversalMetaData_ReferenceFileHeader::magicNumber) + 1];
};
