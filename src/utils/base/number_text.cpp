#include "utils/base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "utils/base/BoundedText.h"
#include "utils/base/compiler_hints.h"
#include "utils/base/digit_tables.h"

namespace {

using orbel::BoundedText;

/// The terminator of an integer text and the three unwritten bytes behind it.
constexpr uint32_t kIntegerTail = 4;
constexpr uint32_t kGroupDigits = 4;
constexpr uint32_t kGroupBase = 10000;

constexpr uint32_t kMaxPrecision = 10;
constexpr uint32_t kFallbackPrecision = 2;
constexpr uint32_t kDefaultPrecision = 6;
constexpr int32_t kNanosecondDigits = 9;

uint64_t magnitudeOf(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

/// Writes the digits so that they end at `end`, and returns their start.
char* digitsBefore(char* end, uint64_t value) {
  for (; value >= kGroupBase; value /= kGroupBase) {
    end -= kGroupDigits;
    std::memcpy(end, fourDigitGroups[value % kGroupBase].data(), kGroupDigits);
  }
  const auto& group = fourDigitGroups[value];
  *--end = group[3];
  if (value >= 10) *--end = group[2];
  if (value >= 100) *--end = group[1];
  if (value >= 1000) *--end = group[0];
  return end;
}

char* integerToText(char* buffer, uint32_t size, uint64_t magnitude, bool negative, uint32_t* length);

ORBEL_COLD char* integerToShortBuffer(char* buffer, uint32_t size, uint64_t magnitude, bool negative,
                                      uint32_t* length) {
  char scratch[kIntegerTextSize];
  uint32_t whole;
  const char* text = integerToText(scratch, sizeof scratch, magnitude, negative, &whole);
  const uint32_t room = std::max(size, kIntegerTail) - kIntegerTail;
  const uint32_t kept = std::min(whole, room);
  char* start = buffer + room - kept;
  if (size > 0) std::memcpy(start, text + whole - kept, kept + 1);
  if (length != nullptr) *length = kept;
  return start;
}

char* integerToText(char* buffer, uint32_t size, uint64_t magnitude, bool negative, uint32_t* length) {
  if (size < kIntegerTextSize) return integerToShortBuffer(buffer, size, magnitude, negative, length);
  char* end = buffer + size - kIntegerTail;
  *end = '\0';
  char* start = digitsBefore(end, magnitude);
  if (negative) *--start = '-';
  if (length != nullptr) *length = static_cast<uint32_t>(end - start);
  return start;
}

void reportPrecision(uint32_t precision, int64_t value) {
  std::fprintf(stderr, "crazy precision: %d val=%" PRId64 "\n", static_cast<int>(precision), value);
}

/// The digits of a number times 10^precision, without leading zeros.
struct ScaledDigits {
  /// How many decimals remain without the trailing zeros.
  uint32_t significantDecimals() const {
    const size_t last = digits.find_last_not_of('0');
    if (last == std::string_view::npos) return 0;
    return precision - static_cast<uint32_t>(std::min<size_t>(precision, digits.size() - 1 - last));
  }

  std::string_view digits;
  uint32_t precision;
  bool negative;
};

void writeFixed(BoundedText& out, const ScaledDigits& number, int32_t decimals) {
  if (decimals == kAllDecimals) decimals = static_cast<int32_t>(number.precision);
  if (decimals == kTrimmedDecimals) decimals = static_cast<int32_t>(number.significantDecimals());

  const size_t integerDigits =
      number.digits.size() - std::min<size_t>(number.digits.size(), number.precision);
  if (number.negative) out << '-';
  out << (integerDigits > 0 ? number.digits.substr(0, integerDigits) : "0");
  if (decimals < 0) return;

  const auto wanted = static_cast<size_t>(decimals);
  const std::string_view fraction = number.digits.substr(integerDigits);
  const size_t leadingZeros = std::min(wanted, number.precision - fraction.size());
  const std::string_view shown = fraction.substr(0, wanted - leadingZeros);
  out << '.';
  out.repeat('0', leadingZeros) << shown;
  out.repeat('0', wanted - leadingZeros - shown.size());
}

/// The shortest digits that read back as a finite magnitude, continued with zeros on both sides.
class ShortestDigits {
 public:
  explicit ShortestDigits(double magnitude) {
    char* end = std::to_chars(text_, std::end(text_), magnitude, std::chars_format::scientific).ptr;
    char* exponent = std::find(text_, end, 'e');
    point_ = textToInt32(exponent, static_cast<uint32_t>(end - exponent)) + 1;
    count_ = static_cast<int>(std::remove(text_, exponent, '.') - text_);
  }

  /// The index of the first digit after the point.
  int point() const { return point_; }
  char operator[](int index) const { return index >= 0 && index < count_ ? text_[index] : '0'; }

 private:
  char text_[32];
  int count_;
  int point_;
};

ScaledDigits scaleDouble(char (&storage)[kDoubleTextSize], double value, uint32_t precision, bool round) {
  const ShortestDigits shortest(std::fabs(value));
  const int cut = shortest.point() + static_cast<int>(precision);
  char* end = storage;
  *end++ = '0';  // Takes the carry.
  for (int i = 0; i < cut; ++i) *end++ = shortest[i];
  if (round && shortest[cut] >= '5') {
    char* digit = end - 1;
    while (*digit == '9') *digit-- = '0';
    ++*digit;
  }
  char* start = std::find_if(storage, end, [](char digit) { return digit != '0'; });
  return {{start, end}, precision, value < 0 && start != end};
}

int64_t hundredths(double value) {
  constexpr double kLimit = 9e18;
  return static_cast<int64_t>(std::clamp(value * 100, -kLimit, kLimit));
}

/// Joins the fields of a date and time, each reduced to the digits that it has room for.
class FieldWriter {
 public:
  template <typename Table>
  void field(const Table& table, size_t digits, int64_t value, char separator) {
    end_ = std::copy_n(table[magnitudeOf(value) % table.size()].data(), digits, end_);
    separate(separator);
  }

  void separate(char separator) {
    if (separator != '\0') *end_++ = separator;
  }

  void nanoseconds(uint64_t value) {
    char scratch[kIntegerTextSize];
    uint64ToPaddedText(scratch, sizeof scratch, value, kNanosecondDigits, '0');
    end_ = std::copy_n(std::end(scratch) - kIntegerTail - kNanosecondDigits, kNanosecondDigits, end_);
  }

  std::string_view text() const { return {text_, static_cast<size_t>(end_ - text_)}; }

 private:
  char text_[kDateTimeTextSize];
  char* end_ = text_;
};

}  // namespace

char* uint64ToText(char* buffer, uint32_t size, uint64_t value, uint32_t* length) {
  return integerToText(buffer, size, value, false, length);
}

char* int64ToText(char* buffer, uint32_t size, int64_t value, uint32_t* length) {
  return integerToText(buffer, size, magnitudeOf(value), value < 0, length);
}

char* uint64ToPaddedText(char* buffer, uint32_t size, uint64_t value, int32_t width, char pad) {
  uint32_t digits;
  char* start = uint64ToText(buffer, size, value, &digits);
  for (int64_t length = digits; length < width && start > buffer; ++length) *--start = pad;
  return start;
}

char* scaledToFixedText(char* output, uint32_t size, int64_t scaled, uint32_t precision, uint32_t* length,
                        int32_t decimals) {
  if (precision > kMaxPrecision) {
    reportPrecision(precision, scaled);
    for (; precision > kFallbackPrecision && scaled != 0; --precision) scaled /= 10;
    precision = kFallbackPrecision;
  }
  char scratch[kIntegerTextSize];
  char* end = std::end(scratch);
  BoundedText out(output, size);
  writeFixed(out, {{digitsBefore(end, magnitudeOf(scaled)), end}, precision, scaled < 0}, decimals);
  return out.finish(length);
}

char* doubleToFixedText(char* output, uint32_t size, uint32_t* length, int32_t precision, bool round,
                        double value) {
  BoundedText out(output, size);
  if (std::isnan(value)) return (out << "nan").finish(length);
  if (std::isinf(value)) return (out << (value < 0 ? "-inf" : "inf")).finish(length);

  uint32_t working = precision < 0 ? kDefaultPrecision : static_cast<uint32_t>(precision);
  if (working > kMaxPrecision) {
    reportPrecision(working, hundredths(value));
    working = kFallbackPrecision;
  }
  char storage[kDoubleTextSize];
  const ScaledDigits number = scaleDouble(storage, value, working, round);
  int32_t decimals = precision < 0 ? kTrimmedDecimals : kAllDecimals;
  if (precision < 0 && number.significantDecimals() == 0)
    decimals = precision == kNoDecimals ? kNoDecimals : 1;
  writeFixed(out, number, decimals);
  return out.finish(length);
}

char* formatDateTime(const DateTime& time, char* output, uint32_t size, uint32_t* length, uint32_t parts,
                     const char* separators) {
  enum Separator { kInDate, kInTime, kBeforeFraction, kBeforeTime };
  const std::tm& fields = time.fields;
  FieldWriter writer;
  if (parts & kDatePart) {
    writer.field(fourDigitGroups, 4, int64_t{fields.tm_year} + 1900, separators[kInDate]);
    writer.field(twoDigitText, 2, int64_t{fields.tm_mon} + 1, separators[kInDate]);
    writer.field(twoDigitText, 2, fields.tm_mday, '\0');
    if (parts & kTimePart) writer.separate(separators[kBeforeTime]);
  }
  if (parts & kTimePart) {
    writer.field(twoDigitText, 2, fields.tm_hour, separators[kInTime]);
    writer.field(twoDigitText, 2, fields.tm_min, separators[kInTime]);
    writer.field(twoDigitText, 2, fields.tm_sec, separators[kBeforeFraction]);
    writer.nanoseconds(time.nanoseconds);
  }
  return (BoundedText(output, size) << writer.text()).finish(length);
}
