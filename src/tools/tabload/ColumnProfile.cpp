#include "tools/tabload/ColumnProfile.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "utils/logging/log.h"
#include "utils/metadata/UniversalMetaData.hpp"

namespace {

enum CharacterClass : uint32_t {
  kEmpty = 0x2,
  kNotEmpty = 0x4,
  kQuote = 0x8,
  kDigit = 0x10,
  kMinus = 0x20,
  kPoint = 0x40,
  kLetter = 0x80,
  kOther = 0x100,
  kPlus = 0x200,
};

constexpr uint32_t kTextClasses = kQuote | kLetter | kOther;

/// Texts up to these lengths fit 32 and 64 bits whatever their digits.
constexpr uint32_t kSafeWidth32 = std::numeric_limits<int32_t>::digits10;
constexpr uint32_t kSafeWidth64 = std::numeric_limits<int64_t>::digits10;

constexpr size_t kMaxDecimals = VariableFixedPointValue::kMaxDecimals;

/// The most digits before the point that the number readers accept, leading zeros included.
constexpr size_t kMaxIntegerDigits = 20;

struct Sighting {
  uint32_t classes;
  const char* what;
};

/// `seen` holds the classes of the characters before this one.
Sighting classify(char character, uint32_t seen) {
  if (character >= '0' && character <= '9') return {kDigit, "numbers"};
  if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z'))
    return {kLetter, "letters"};
  const bool afterSign = seen & (kMinus | kPlus);
  const uint32_t misplaced = seen != 0 ? uint32_t{kOther} : 0;
  switch (character) {
    case '-':
      return {kMinus | misplaced, afterSign ? "second -" : "-"};
    case '+':
      return {kPlus | misplaced, afterSign ? "second +" : "+"};
    case '.':
      return seen & kPoint ? Sighting{kOther, "second decimal"} : Sighting{kPoint, "decimal"};
    case '"':
      return {kQuote, "quotes"};
    default:
      return {kOther, "other"};
  }
}

uint32_t classesOf(std::string_view text, size_t column) {
  const bool tracing = appErr.enabled(kLogTrace);
  uint32_t seen = 0;
  for (const char character : text) {
    const Sighting sighting = classify(character, seen);
    seen |= sighting.classes;
    if (tracing) {
      ORBEL_LOG(appErr, kLogTrace, "Saw ", sighting.what, " in field ", column);
    } else if (seen & kTextClasses) {
      break;
    }
  }
  return seen;
}

}  // namespace

uint8_t inferFieldType(uint32_t classMask, uint32_t maxWidth) {
  ORBEL_LOG(appErr, kLogTrace, "mask=", classMask, " maxWidth=", maxWidth);
  if (!(classMask & kNotEmpty)) return 0;
  if (classMask & kTextClasses) return SMV_TYPE_STRING;
  if ((classMask & (kDigit | kMinus | kPoint)) == kMinus) return SMV_TYPE_STRING;
  switch (classMask & ~(kEmpty | kNotEmpty)) {
    case kDigit | kMinus:
      return maxWidth <= kSafeWidth32 ? SMV_TYPE_INT32 : SMV_TYPE_INT64;
    case kDigit:
      return maxWidth <= kSafeWidth32 ? SMV_TYPE_UINT32 : SMV_TYPE_UINT64;
    default:
      return SMV_TYPE_FIXED;
  }
}

namespace orbel {

void ColumnProfile::add(std::string_view text, size_t column) {
  if (text.empty()) {
    classMask_ |= kEmpty;
    return;
  }
  maxWidth_ = std::max(maxWidth_, static_cast<uint32_t>(text.size()));
  classMask_ |= kNotEmpty | classesOf(text, column);
  const bool longDecimal = text.size() > kMaxDecimals && text.find('.') != std::string_view::npos;
  if ((text.size() > kSafeWidth64 || longDecimal) && !(classMask_ & kTextClasses)) checkRange(text);
}

void ColumnProfile::checkRange(std::string_view number) {
  const bool negative = number.starts_with('-');
  if (negative || number.starts_with('+')) number.remove_prefix(1);
  const size_t integerDigits = std::min(number.find('.'), number.size());
  // A decimal that the scaled value cannot hold would lose its last digits, so the column keeps its text.
  if (integerDigits < number.size() && number.size() - integerDigits - 1 > kMaxDecimals) {
    fitsSigned_ = fitsUnsigned_ = false;
    return;
  }
  std::string digits(number.substr(0, integerDigits + 1 + kMaxDecimals));
  digits.erase(integerDigits, 1);

  uint64_t magnitude = 0;
  const bool readable =
      integerDigits <= kMaxIntegerDigits &&
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec == std::errc{};
  fitsUnsigned_ &= readable;
  fitsSigned_ &= readable && magnitude <= uint64_t{INT64_MAX} + negative;
}

uint8_t ColumnProfile::fieldType() const {
  const uint8_t type = inferFieldType(classMask_, maxWidth_);
  const bool fits = type == SMV_TYPE_UINT64 ? fitsUnsigned_ : fitsSigned_;
  if (type == 0 || !fits) return SMV_TYPE_STRING;
  return type;
}

}  // namespace orbel
