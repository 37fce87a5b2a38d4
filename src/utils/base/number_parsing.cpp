#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "utils/base/digit_tables.h"
#include "utils/base/number_text.h"

namespace {

constexpr auto kNone = std::string_view::npos;
constexpr uint32_t kMaxScale = std::tuple_size_v<decltype(integerPowersOfTen)> - 1;

std::string_view wholeIfEmpty(const char* text, uint32_t length) {
  return length == 0 ? std::string_view(text) : std::string_view(text, length);
}

/// The value of a run in which every byte is a position; 0 if the table has too few positions.
template <typename T, size_t Positions>
T valueOfRun(const std::array<std::array<T, Positions>, 256>& table, std::string_view run) {
  if (run.size() > Positions) return 0;
  T value = 0;
  size_t position = run.size();
  for (const unsigned char byte : run) value += table[byte][--position];
  return value;
}

template <typename T, size_t Positions>
T readInteger(const std::array<std::array<T, Positions>, 256>& table, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') return valueOfRun(table, text.substr(i));
    if (text[i] == '-') return 0 - valueOfRun(table, text.substr(i + 1));
    if (text[i] == '+') return valueOfRun(table, text.substr(i + 1));
  }
  return 0;
}

uint64_t powerOfTen(size_t exponent) { return static_cast<uint64_t>(integerPowersOfTen[exponent]); }

uint32_t limitedScale(int64_t precision) {
  return static_cast<uint32_t>(std::clamp<int64_t>(precision, 0, kMaxScale));
}

/// A text with a decimal point, in its parts.
class DecimalText {
 public:
  DecimalText(std::string_view text, size_t point) : fraction_(text.substr(point + 1)) {
    const size_t minus = text.find('-');
    const size_t sign = minus != kNone ? minus : text.find('+');
    const size_t start = sign == kNone ? 0 : sign + 1;
    negative_ = minus != kNone;
    integer_ = start < point ? valueOfRun(digitValues64, text.substr(start, point - start)) : 0;
  }

  ScaledNumber scaled(uint32_t precision) const {
    const uint64_t magnitude = integer_ * powerOfTen(precision) + decimals(precision);
    return {static_cast<int64_t>(negative_ ? 0 - magnitude : magnitude), precision};
  }

  /// The most decimals of the text with which the value still fits.
  uint32_t naturalPrecision() const {
    const uint64_t limit = uint64_t{std::numeric_limits<int64_t>::max()} + negative_;
    uint32_t precision = limitedScale(static_cast<int64_t>(fraction_.size()));
    while (precision > 0 && integer_ > (limit - decimals(precision)) / powerOfTen(precision)) --precision;
    return precision;
  }

 private:
  uint64_t decimals(uint32_t precision) const {
    const std::string_view kept = fraction_.substr(0, precision);
    return valueOfRun(digitValues64, kept) * powerOfTen(precision - kept.size());
  }

  std::string_view fraction_;
  uint64_t integer_;
  bool negative_;
};

ScaledNumber readScaled(std::string_view text, int32_t precision) {
  const size_t point = text.find('.');
  if (point == kNone) {
    const uint32_t used = limitedScale(precision);
    return {static_cast<int64_t>(readInteger(digitValues64, text) * powerOfTen(used)), used};
  }
  const DecimalText number(text, point);
  return number.scaled(precision == kAllDecimals ? number.naturalPrecision() : limitedScale(precision));
}

/// The double nearest to `digits` × 10^`exponent`.
double timesPowerOfTen(int64_t digits, int64_t exponent) {
  // With both operands exact, one operation rounds correctly.
  constexpr int64_t kExactIntegers = int64_t{1} << std::numeric_limits<double>::digits;
  const auto value = static_cast<double>(digits);
  const auto steps = static_cast<size_t>(std::abs(exponent));
  if (steps < positivePowersOfTen.size() && -kExactIntegers <= digits && digits <= kExactIntegers) {
    return exponent < 0 ? value / positivePowersOfTen[steps] : value * positivePowersOfTen[steps];
  }

  char text[2 * kIntegerTextSize];
  char* end = std::to_chars(text, text + kIntegerTextSize, digits).ptr;
  *end++ = 'e';
  end = std::to_chars(end, std::end(text), exponent).ptr;
  double result;
  if (std::from_chars(text, end, result).ec == std::errc{}) return result;
  return std::copysign(exponent > 0 && digits != 0 ? HUGE_VAL : 0.0, value);
}

}  // namespace

int64_t textToInt64(const char* text, uint32_t length) {
  return static_cast<int64_t>(readInteger(digitValues64, {text, length}));
}

int32_t textToInt32(const char* text, uint32_t length) {
  return static_cast<int32_t>(readInteger(digitValues32, {text, length}));
}

ScaledNumber textToScaled(const char* text, uint32_t length, int32_t precision) {
  return readScaled(wholeIfEmpty(text, length), precision);
}

double doubleFromText(const char* text, uint32_t length) {
  std::string_view mantissa = wholeIfEmpty(text, length);
  int64_t exponent = 0;
  if (const size_t marker = mantissa.find_last_of(".eE"); marker != kNone && mantissa[marker] != '.') {
    exponent = static_cast<int32_t>(readInteger(digitValues32, mantissa.substr(marker + 1)));
    mantissa = mantissa.substr(0, marker);
  }
  const ScaledNumber number = readScaled(mantissa, kAllDecimals);
  return timesPowerOfTen(number.value, exponent - number.precision);
}
