#include "tools/varpeek/typed_value.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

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

/// The whole text as an integer of the type, with C's base prefixes: "0x" hexadecimal, a leading 0
/// octal. None for a text with anything after its digits, or a number that the type cannot hold.
template <typename Integer>
std::optional<Integer> wholeNumber(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (negative && std::is_unsigned_v<Integer>) return std::nullopt;
  int base = 10;
  if (text.size() > 1 && text[0] == '0') {
    const bool hexadecimal = text[1] == 'x' || text[1] == 'X';
    base = hexadecimal ? 16 : 8;
    text.remove_prefix(hexadecimal ? 2 : 1);
  }
  uint64_t magnitude = 0;
  const char* const end = text.data() + text.size();
  // The reader would take a second sign itself.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
  if (error != std::errc{} || stop != end) return std::nullopt;
  using Limits = std::numeric_limits<Integer>;
  const uint64_t most = static_cast<uint64_t>(Limits::max()) + (negative ? 1 : 0);
  if (magnitude > most) return std::nullopt;
  return negative ? static_cast<Integer>(0 - magnitude) : static_cast<Integer>(magnitude);
}

/// The whole text as a floating number; none for anything after it, or for a finite number too large.
template <typename Floating>
std::optional<Floating> floatingNumber(const char* text, Floating (*read)(const char*, char**)) {
  char* end = nullptr;
  errno = 0;
  const Floating value = read(text, &end);
  const bool tooLarge = errno == ERANGE && std::isinf(value);
  if (end == text || *end != '\0' || std::isspace(static_cast<unsigned char>(*text)) || tooLarge)
    return std::nullopt;
  return value;
}

template <typename Number>
Assignment storeNumber(VariableRecord& record, std::optional<Number> value, bool sameOrder) {
  if (!value) return Assignment::kNoValueOfType;
  record.setNumber(*value, sameOrder);
  return Assignment::kStored;
}

}  // namespace

Assignment storeVariableValue(VariableRecord& record, const char* text, bool sameOrder) {
  switch (const uint16_t type = typeCode(record, sameOrder)) {
    case kInt32:
      return storeNumber(record, wholeNumber<int32_t>(text), sameOrder);
    case kUint32:
      return storeNumber(record, wholeNumber<uint32_t>(text), sameOrder);
    case kInt64:
      return storeNumber(record, wholeNumber<int64_t>(text), sameOrder);
    case kUint64:
      return storeNumber(record, wholeNumber<uint64_t>(text), sameOrder);
    case kFloat:
      return storeNumber(record, floatingNumber(text, std::strtof), sameOrder);
    case kDouble:
      return storeNumber(record, floatingNumber(text, std::strtod), sameOrder);
    case kFixedPoint:
      std::fputs("FIXED NOT YET SUPPORTED\n", stderr);
      return Assignment::kNotAssignable;
    case kShortText:
    case kShortTextToo:
      storeShortText(record, text);
      return Assignment::kStored;
    case kText:
    case kBinary:
      record.setText(text, sameOrder);
      record.clearAfterText(sameOrder);
      return Assignment::kStored;
    case kNode:
      return Assignment::kStored;
    default:
      std::printf("Unrecognized variable type: %u\n", type);
      return Assignment::kNotAssignable;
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
