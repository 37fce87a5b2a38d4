// Texts, integers and doubles from numbers.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "decimal/decimal.h"
#include "decimal/errors.h"
#include "decimal/workspace.h"

using namespace orbel::decimal;

namespace {

/// Writes `count` digits from index `first` on, with zeros for those that the number lacks.
char* writeDigits(char* out, ConstDecimalNumber a, int64_t first, int64_t count) {
  for (int64_t i = 0; i < count; ++i) *out++ = static_cast<char>('0' + a->digit(first + i));
  return out;
}

int64_t integerDigits(ConstDecimalNumber a) { return std::max(a->exponent, 1); }

char* writeIntegerPart(char* out, ConstDecimalNumber a) {
  return writeDigits(out, a, a->exponent - integerDigits(a), integerDigits(a));
}

/// Writes the exponent and the terminator.
void writeExponent(char* out, int64_t exponent) {
  std::array<char, std::numeric_limits<int64_t>::digits10 + 2> text;
  *out++ = 'E';
  if (exponent >= 0) *out++ = '+';
  *std::copy(text.begin(), std::to_chars(text.begin(), text.end(), exponent).ptr, out) = '\0';
}

/// A number as its fixed-point text shows it.
class FixedPoint {
 public:
  FixedPoint(int places, ConstDecimalNumber a) : number_(a), decimals_(places) {
    if (places < 0) {
      decimals_ = std::max<int64_t>(1, int64_t{a->datalength} - a->exponent);
    } else {
      dec_round_fixpt(rounded_, places, a);
      number_ = rounded_;
    }
  }

  size_t length() const {
    return (number_->sign < 0 ? 1 : 0) + integerDigits(number_) + (decimals_ > 0 ? decimals_ + 1 : 0);
  }

  /// A group size of 0 or less means no groups.
  void write(char* out, char radix, char separator, int groupSize) const {
    if (number_->sign < 0) *out++ = '-';
    for (int64_t left = integerDigits(number_); left > 0;) {
      const int64_t group = separator != '\0' && groupSize > 0 ? (left - 1) % groupSize + 1 : left;
      out = writeDigits(out, number_, number_->exponent - left, group);
      left -= group;
      if (left > 0) *out++ = separator;
    }
    if (decimals_ > 0) *out++ = radix;
    *writeDigits(out, number_, number_->exponent, decimals_) = '\0';
  }

 private:
  Temporary rounded_;
  ConstDecimalNumber number_;
  int64_t decimals_;
};

}  // namespace

void decimal_to_string(char* buffer, int places, ConstDecimalNumber a) {
  const Temporary rounded;
  if (places >= 0) {
    decimal_round(rounded, places, a);
    a = rounded;
  } else {
    places = a->sign == 0 ? 1 : a->datalength - 1;
  }
  if (a->sign < 0) *buffer++ = '-';
  buffer = writeDigits(buffer, a, 0, 1);
  if (places > 0) *buffer++ = '.';
  writeExponent(writeDigits(buffer, a, 1, places), decimal_exponent(a));
}

size_t decimal_fixpt_length(int places, ConstDecimalNumber a) { return FixedPoint(places, a).length(); }

void decimal_to_fixpt_string(char* buffer, int places, ConstDecimalNumber a) {
  FixedPoint(places, a).write(buffer, '.', '\0', 0);
}

void decimal_to_fixpt_stringex(char* buffer, int places, ConstDecimalNumber a, char radix, char separator,
                               int groupSize) {
  FixedPoint(places, a).write(buffer, radix, separator, groupSize);
}

char* decimal_to_fixpt_string_alloc(int places, ConstDecimalNumber a, char radix, char separator,
                                    int groupSize) {
  const FixedPoint text(places, a);
  const size_t separators = groupSize > 0 ? text.length() / groupSize : 0;
  char* buffer = static_cast<char*>(std::malloc(text.length() + separators + 1));
  if (buffer == nullptr) outOfMemory("decimal_to_fixpt_stringex");
  text.write(buffer, radix, separator, groupSize);
  return buffer;
}

void decimal_to_integer_string(char* buffer, ConstDecimalNumber a) {
  if (a->sign < 0 && a->exponent > 0) *buffer++ = '-';
  *writeIntegerPart(buffer, a) = '\0';
}

int64_t decimal_to_long(ConstDecimalNumber a) {
  const uint64_t limit = uint64_t{INT64_MAX} + (a->sign < 0 ? 1 : 0);
  uint64_t magnitude = limit;
  if (a->exponent <= std::numeric_limits<uint64_t>::digits10) {
    magnitude = 0;
    for (int i = 0; i < a->exponent; ++i) magnitude = magnitude * 10 + a->digit(i);
    if (a->digit(a->exponent) >= 5) ++magnitude;
    magnitude = std::min(magnitude, limit);
  }
  return static_cast<int64_t>(a->sign < 0 ? -magnitude : magnitude);
}

double decimal_to_double(ConstDecimalNumber a) {
  // A number halfway between two doubles has fewer digits than this, so the rest only matter in that
  // they are not all zero. The text has no point, which would depend on the locale.
  constexpr int kDecisiveDigits = 800;
  std::array<char, kDecisiveDigits + kDecimalScientificExtra> text;
  const int digits = std::min(a->datalength, kDecisiveDigits);
  char* end = writeDigits(text.data(), a, 0, digits);
  if (digits < a->datalength) end[-1] = '1';
  writeExponent(end, int64_t{a->exponent} - digits);
  return a->sign * std::strtod(text.data(), nullptr);
}
