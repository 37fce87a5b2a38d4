#include "utils/metadata/fields.h"

#include <algorithm>
#include <cmath>

#include "utils/base/byte_cursor.h"
#include "utils/base/digit_tables.h"

namespace orbel {
namespace {

constexpr FieldTypeInfo kUnknownType{0, 0, "unknown"};
constexpr FieldTypeInfo kFieldTypes[] = {
    {SMV_TYPE_UNSIGNED, 1, "uint8_t"},
    {SMV_TYPE_INT32, 4, "int32_t"},
    {SMV_TYPE_UINT32, 4, "uint32_t"},
    {SMV_TYPE_INT64, 8, "int64_t"},
    {SMV_TYPE_UINT64, 8, "uint64_t"},
    {SMV_TYPE_FLOAT, 4, "float"},
    {SMV_TYPE_FIXED, 12, "fixed"},
    {SMV_TYPE_DOUBLE, 8, "double"},
    {SMV_TYPE_CHAR, 1, "string"},
    {SMV_TYPE_STRING, 0, "string"},
    {SMV_TYPE_CBOE_DECIMAL, 5, "CBOEdecimal"},
};

FieldValue loadCboeDecimal(ByteCursor& in) {
  const auto exponent = in.number<int8_t>();
  const uint32_t mantissa = inByteOrder(in.u32(), std::endian::big);
  if (exponent < 0) return ScaledNumber{static_cast<int32_t>(mantissa), static_cast<uint32_t>(-exponent)};

  const auto power = static_cast<size_t>(exponent);
  int64_t value = 0;
  if (power < integerPowersOfTen.size() &&
      !__builtin_mul_overflow(mantissa, integerPowersOfTen[power], &value)) {
    return ScaledNumber{value, 0};
  }
  return mantissa * std::pow(10.0, exponent);
}

}  // namespace

const FieldTypeInfo& fieldTypeInfo(uint8_t code) {
  const auto found = std::find_if(std::begin(kFieldTypes), std::end(kFieldTypes),
                                  [code](const FieldTypeInfo& type) { return type.code == code; });
  return found != std::end(kFieldTypes) ? *found : kUnknownType;
}

FieldValue loadField(const FieldDescription& field, const void* record) {
  const char* start = static_cast<const char*>(record) + field.offset;
  ByteCursor in({start, fieldTypeInfo(field.fieldType).valueSize}, std::endian::native);
  switch (field.fieldType) {
    case SMV_TYPE_UNSIGNED:
      return uint64_t{in.u8()};
    case SMV_TYPE_INT32:
      return int64_t{in.number<int32_t>()};
    case SMV_TYPE_UINT32:
      return uint64_t{in.u32()};
    case SMV_TYPE_INT64:
      return in.number<int64_t>();
    case SMV_TYPE_UINT64:
      return in.u64();
    case SMV_TYPE_FLOAT:
      return double{in.number<float>()};
    case SMV_TYPE_DOUBLE:
      return in.number<double>();
    case SMV_TYPE_FIXED:
      return ScaledNumber{in.number<int64_t>(), in.u32()};
    case SMV_TYPE_CBOE_DECIMAL:
      return loadCboeDecimal(in);
    case SMV_TYPE_CHAR:
      return AS_TEXT_BUFFER(start, 1);
    case SMV_TYPE_STRING:
      return AS_TEXT_BUFFER(start, field.fieldLen);
    default:
      return {};
  }
}

std::string scaledText(ScaledNumber number) {
  char text[VariableFixedPointValue::kTextSize];
  if (number.precision <= VariableFixedPointValue::kMaxDecimals) {
    VariableFixedPointValue{number.value, number.precision}.format(text);
  } else {
    scaledToFixedText(text, sizeof text, number.value, number.precision, nullptr, kAllDecimals);
  }
  return text;
}

}  // namespace orbel
