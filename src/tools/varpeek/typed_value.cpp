#include "tools/varpeek/typed_value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orbel {
namespace {

constexpr uint16_t codeOf(VariableType type) { return static_cast<uint16_t>(type); }

enum TypeCode : uint16_t {
  kInt32 = codeOf(VariableType::Int32),
  kUint32 = codeOf(VariableType::Uint32),
  kInt64 = codeOf(VariableType::Int64),
  kUint64 = codeOf(VariableType::Uint64),
  kFloat = codeOf(VariableType::Float),
  kFixedPoint = 9,
  kDouble = codeOf(VariableType::Double),
  kShortText = 16,
  kShortTextToo = 17,
  kText = codeOf(VariableType::Text),
  kBinary = codeOf(VariableType::Binary),
  kNode = codeOf(VariableType::Node),
};

uint16_t typeCode(const VariableRecord& record, bool sameOrder) { return codeOf(record.type(sameOrder)); }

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
      return record.setNumber(static_cast<int32_t>(std::strtol(text, nullptr, kDetectBase)), sameOrder);
    case kUint32:
      return record.setNumber(static_cast<uint32_t>(std::strtoul(text, nullptr, kDetectBase)), sameOrder);
    case kInt64:
      return record.setNumber(static_cast<int64_t>(std::strtoll(text, nullptr, kDetectBase)), sameOrder);
    case kUint64:
      return record.setNumber(static_cast<uint64_t>(std::strtoull(text, nullptr, kDetectBase)), sameOrder);
    case kFloat:
      return record.setNumber(std::strtof(text, nullptr), sameOrder);
    case kDouble:
      return record.setNumber(std::strtod(text, nullptr), sameOrder);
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
      return record.number<uint32_t>(sameOrder) == 0;
    case kInt64:
    case kUint64:
      return record.number<uint64_t>(sameOrder) == 0;
    case kFloat:
      return record.number<float>(sameOrder) == 0.0f;
    case kDouble:
      return record.number<double>(sameOrder) == 0.0;
    case kShortText:
    case kShortTextToo:
      return record.number<uint8_t>(sameOrder) == 0;
    case kText:
    case kBinary:
      return record.text(sameOrder).empty();
    default:
      return false;
  }
}

}  // namespace orbel
