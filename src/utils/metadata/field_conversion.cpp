#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "utils/base/byte_cursor.h"
#include "utils/metadata/fields.h"

namespace orbel {
namespace {

constexpr uint32_t kFloatingTextSize = 64;

/// The decimals that a floating value keeps in a fixed field.
constexpr uint32_t kFloatingDecimals = 6;

template <typename Integer>
Integer saturated(double value) {
  using Limits = std::numeric_limits<Integer>;
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(Limits::min())) return Limits::min();
  if (value >= static_cast<double>(Limits::max())) return Limits::max();
  return static_cast<Integer>(value);
}

ScaledNumber scaledFromFloating(double value) {
  const double scaled = std::round(value * std::pow(10.0, kFloatingDecimals));
  if (!(std::fabs(scaled) < static_cast<double>(INT64_MAX))) return {saturated<int64_t>(value), 0};
  ScaledNumber number{static_cast<int64_t>(scaled), kFloatingDecimals};
  for (; number.precision > 0 && number.value % 10 == 0; --number.precision) number.value /= 10;
  return number;
}

/// A text is read with the given decimals. An unsigned value keeps its bits.
ScaledNumber toScaled(const FieldValue& value, int32_t textDecimals = kAllDecimals) {
  if (const auto* text = std::get_if<std::string_view>(&value); text != nullptr && !text->empty()) {
    return textToScaled(text->data(), static_cast<uint32_t>(text->size()), textDecimals);
  }
  if (const auto* number = std::get_if<ScaledNumber>(&value)) return *number;
  if (const auto* number = std::get_if<int64_t>(&value)) return {*number, 0};
  if (const auto* number = std::get_if<uint64_t>(&value)) return {static_cast<int64_t>(*number), 0};
  if (const auto* number = std::get_if<double>(&value)) return scaledFromFloating(*number);
  return {0, 0};
}

template <typename Integer>
Integer toInteger(const FieldValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return saturated<Integer>(*number);
  ScaledNumber number = toScaled(value, 0);
  for (; number.precision > 0 && number.value != 0; --number.precision) number.value /= 10;
  return static_cast<Integer>(number.value);
}

double toFloating(const FieldValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return *number;
  if (const auto* number = std::get_if<uint64_t>(&value)) return static_cast<double>(*number);
  const ScaledNumber number = toScaled(value);
  return static_cast<double>(number.value) / std::pow(10.0, number.precision);
}

std::string numberText(const FieldValue& value) {
  char text[kFloatingTextSize];
  if (const auto* number = std::get_if<int64_t>(&value)) return int64ToText(text, sizeof text, *number);
  if (const auto* number = std::get_if<uint64_t>(&value)) return uint64ToText(text, sizeof text, *number);
  if (const auto* number = std::get_if<ScaledNumber>(&value)) return scaledText(*number);
  if (const auto* number = std::get_if<double>(&value)) {
    return doubleToFixedText(text, sizeof text, nullptr, kAllDecimals, false, *number);
  }
  return {};
}

/// Copies as much as fits, and zeros the rest of the area.
void fill(std::span<char> area, std::string_view bytes) {
  const auto rest = std::copy_n(bytes.begin(), std::min(bytes.size(), area.size()), area.begin());
  std::fill(rest, area.end(), '\0');
}

/// Fills the area with the numbers, one after the other.
template <typename... Numbers>
void fillWithNumbers(std::span<char> area, Numbers... numbers) {
  char bytes[(sizeof numbers + ...)];
  size_t used = 0;
  ((std::memcpy(bytes + used, &numbers, sizeof numbers), used += sizeof numbers), ...);
  fill(area, {bytes, sizeof bytes});
}

void storeCboeDecimal(std::span<char> area, const FieldValue& value) {
  const ScaledNumber number =
      std::holds_alternative<double>(value) ? ScaledNumber{toInteger<int64_t>(value), 0} : toScaled(value);
  fillWithNumbers(area, static_cast<int8_t>(0 - number.precision),
                  inByteOrder(static_cast<uint32_t>(number.value), std::endian::big));
}

std::span<char> areaOf(const FieldDescription& field, void* record) {
  return {static_cast<char*>(record) + field.offset, field.fieldLen};
}

}  // namespace

void storeField(const FieldDescription& field, void* record, const FieldValue& value) {
  const std::span<char> area = areaOf(field, record);
  const auto* text = std::get_if<std::string_view>(&value);
  switch (field.fieldType) {
    case SMV_TYPE_UNSIGNED:
      return fillWithNumbers(area, toInteger<uint8_t>(value));
    case SMV_TYPE_INT32:
      return fillWithNumbers(area, toInteger<int32_t>(value));
    case SMV_TYPE_UINT32:
      return fillWithNumbers(area, toInteger<uint32_t>(value));
    case SMV_TYPE_INT64:
      return fillWithNumbers(area, toInteger<int64_t>(value));
    case SMV_TYPE_UINT64:
      return fillWithNumbers(area, toInteger<uint64_t>(value));
    case SMV_TYPE_FLOAT:
      return fillWithNumbers(area, static_cast<float>(toFloating(value)));
    case SMV_TYPE_DOUBLE:
      return fillWithNumbers(area, toFloating(value));
    case SMV_TYPE_FIXED: {
      const ScaledNumber number = toScaled(value);
      return fillWithNumbers(area, number.value, number.precision);
    }
    case SMV_TYPE_CBOE_DECIMAL:
      return storeCboeDecimal(area, value);
    case SMV_TYPE_CHAR:
      return text != nullptr ? fill(area, text->substr(0, 1))
                             : fillWithNumbers(area, toInteger<uint8_t>(value));
    case SMV_TYPE_STRING:
      return text != nullptr ? fill(area, *text) : fill(area, numberText(value));
  }
}

}  // namespace orbel

int convertMetaDataField(const UniversalMetaData_FieldDescription* source,
                         const UniversalMetaData_FieldDescription* destination, const void* sourceRecord,
                         void* destinationRecord) {
  if (source == nullptr || destination == nullptr) return 0;
  const auto* from = static_cast<const char*>(sourceRecord);
  if (from == nullptr) {
    orbel::fill(orbel::areaOf(*destination, destinationRecord), {});
  } else if (source->fieldType == destination->fieldType) {
    orbel::fill(orbel::areaOf(*destination, destinationRecord), {from + source->offset, source->fieldLen});
  } else if (source->fieldType == SMV_TYPE_CHAR && destination->fieldType != SMV_TYPE_STRING) {
    orbel::storeField(*destination, destinationRecord, uint64_t{static_cast<uint8_t>(from[source->offset])});
  } else {
    orbel::storeField(*destination, destinationRecord, orbel::loadField(*source, from));
  }
  return 1;
}
