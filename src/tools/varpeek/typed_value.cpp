#include "tools/varpeek/typed_value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "utils/base/byte_cursor.h"

namespace orbel {
namespace {

enum TypeCode : uint16_t {
  kInt32 = 4,
  kUint32 = 5,
  kInt64 = 6,
  kUint64 = 7,
  kFloat = 8,
  kFixedPoint = 9,
  kDouble = 10,
  kShortText = 16,
  kShortTextToo = 17,
  kText = 18,
  kBinary = 19,
  kNode = 32,
};

uint16_t typeCode(const VariableRecord& record, bool sameOrder) {
  return static_cast<uint16_t>(record.type(sameOrder));
}

template <typename T>
void storeNumber(VariableRecord& record, T value, bool sameOrder) {
  if (!sameOrder) value = byteSwapped(value);
  std::memcpy(&record.fields.value, &value, sizeof value);
}

template <typename T>
T loadNumber(const VariableRecord& record, bool sameOrder) {
  T value;
  std::memcpy(&value, &record.fields.value, sizeof value);
  return sameOrder ? value : byteSwapped(value);
}

/// A short text keeps at most seven characters, so that it always ends in a zero byte.
void storeShortText(VariableRecord& record, std::string_view text) {
  char value[sizeof record.fields.value] = {};
  text.copy(value, sizeof value - 1);
  std::memcpy(&record.fields.value, value, sizeof value);
}

}  // namespace

void storeVariableValue(VariableRecord& record, const char* text, bool sameOrder) {
  constexpr int kDetectBase = 0;
  switch (const uint16_t type = typeCode(record, sameOrder)) {
    case kInt32:
      return storeNumber(record, static_cast<int32_t>(std::strtol(text, nullptr, kDetectBase)), sameOrder);
    case kUint32:
      return storeNumber(record, static_cast<uint32_t>(std::strtoul(text, nullptr, kDetectBase)), sameOrder);
    case kInt64:
      return storeNumber(record, static_cast<int64_t>(std::strtoll(text, nullptr, kDetectBase)), sameOrder);
    case kUint64:
      return storeNumber(record, static_cast<uint64_t>(std::strtoull(text, nullptr, kDetectBase)), sameOrder);
    case kFloat:
      return storeNumber(record, std::strtof(text, nullptr), sameOrder);
    case kDouble:
      return storeNumber(record, std::strtod(text, nullptr), sameOrder);
    case kFixedPoint:
      std::fputs("FIXED NOT YET SUPPORTED\n", stderr);
      return;
    case kShortText:
    case kShortTextToo:
      return storeShortText(record, text);
    case kText:
    case kBinary:
      record.setText(text, sameOrder);
      record.clearAfterText(sameOrder);
      return;
    case kNode:
      return;
    default:
      std::printf("Unrecognized variable type: %u\n", type);
  }
}

bool holdsZero(const VariableRecord& record, bool sameOrder) {
  switch (typeCode(record, sameOrder)) {
    case kInt32:
    case kUint32:
      return loadNumber<uint32_t>(record, sameOrder) == 0;
    case kInt64:
    case kUint64:
      return loadNumber<uint64_t>(record, sameOrder) == 0;
    case kFloat:
      return loadNumber<float>(record, sameOrder) == 0.0f;
    case kDouble:
      return loadNumber<double>(record, sameOrder) == 0.0;
    case kShortText:
    case kShortTextToo:
      return loadNumber<uint8_t>(record, sameOrder) == 0;
    case kText:
    case kBinary:
      return record.text(sameOrder).empty();
    default:
      return false;
  }
}

}  // namespace orbel
