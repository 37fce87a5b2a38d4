#include "decimal/normal_form.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "decimal/digit_tables.h"
#include "decimal/errors.h"

using namespace orbel::decimal;

namespace {

/// Moves every digit one place toward the end; the last one is lost.
void shiftRight(Digits digits) {
  const DecimalDigitTables& tables = dec_init_util_data();
  uint8_t carried = 0;
  for (uint8_t& pair : digits) {
    const uint8_t before = pair;
    pair = carried * 10 + tables.div10[before];
    carried = tables.mod10[before];
  }
}

/// Moves every digit one place toward the start; the first one is lost.
void shiftLeft(Digits digits) {
  const DecimalDigitTables& tables = dec_init_util_data();
  uint8_t carried = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    const uint8_t before = digits[i];
    digits[i] = tables.mod10[before] * 10 + carried;
    carried = tables.div10[before];
  }
}

}  // namespace

void dec_normalize(DecimalNumber r) {
  if (r->sign == 0) return;
  cutDigits(r, r->datalength);
  finish(r, r->sign, r->exponent, "dec_normalize");
}

void dec_pad(DecimalNumber r, int64_t digits) {
  if (digits <= r->datalength) return;
  const int64_t used = r->byteLength();
  const int64_t needed = (digits + 1) / 2;
  r->reserve(needed, "dec_pad");
  std::memset(r->data + used, 0, needed - used);
  r->datalength = static_cast<int32_t>(digits);
}

void dec_scale(DecimalNumber r, int count) {
  const int64_t exponent = int64_t{r->exponent} + count;
  if (!std::in_range<int32_t>(exponent)) {
    exponentOutOfRange(r, "dec_scale");
    return;
  }
  const int64_t used = r->byteLength();
  const int64_t zeroBytes = count / 2;
  r->reserve(zeroBytes + used + 1, "dec_scale");
  uint8_t* moved = r->data + zeroBytes;
  std::memmove(moved, r->data, used);
  std::memset(r->data, 0, zeroBytes);
  moved[used] = 0;
  if (count % 2 != 0) shiftRight({moved, static_cast<size_t>(used + 1)});
  r->datalength += count;
  r->exponent = static_cast<int32_t>(exponent);
}

namespace orbel::decimal {

void copyMantissa(DecimalNumber r, ConstDecimalNumber a) {
  decimal_absolute_value(r, a);
  r->exponent = 0;
}

int compareMagnitudes(ConstDecimalNumber a, ConstDecimalNumber b) {
  if (a->exponent != b->exponent) return a->exponent > b->exponent ? 1 : -1;
  int order = std::memcmp(a->data, b->data, std::min(a->byteLength(), b->byteLength()));
  if (order == 0) order = a->datalength - b->datalength;
  return (order > 0) - (order < 0);
}

void cutDigits(DecimalNumber r, int64_t digits) {
  if (digits > r->datalength) return;
  r->datalength = static_cast<int32_t>(digits);
  if (digits % 2 != 0) r->data[digits / 2] -= r->data[digits / 2] % 10;
}

bool finish(DecimalNumber r, int sign, int64_t exponent, const char* operation) {
  const Digits all = digitsOf(r);
  const auto first = std::find_if(all.begin(), all.end(), [](uint8_t pair) { return pair != 0; });
  if (first == all.end()) {
    dec_set_to_zero(r);
    return true;
  }

  auto last = all.end();
  while (last[-1] == 0) --last;
  Digits kept = all.first(last - first);
  exponent -= 2 * (first - all.begin());
  if (first != all.begin()) std::copy(first, last, kept.begin());
  if (kept.front() < 10) {
    shiftLeft(kept);
    --exponent;
    if (kept.back() == 0) kept = kept.first(kept.size() - 1);
  }

  if (!std::in_range<int32_t>(exponent)) return exponentOutOfRange(r, operation);
  r->datalength = static_cast<int32_t>(2 * kept.size() - (kept.back() % 10 == 0 ? 1 : 0));
  r->exponent = static_cast<int32_t>(exponent);
  r->sign = sign;
  return true;
}

bool exponentOutOfRange(DecimalNumber r, const char* operation) {
  warn(operation, "Exponent out of range");
  dec_set_to_zero(r);
  return false;
}

bool tooManyDigits(DecimalNumber r, const char* operation) {
  warn(operation, "Too many digits");
  dec_set_to_zero(r);
  return false;
}

void roundToDigits(DecimalNumber r, int64_t digits, ConstDecimalNumber a) {
  if (digits >= a->datalength) return decimal_copy(r, a);
  if (digits < 0) return dec_set_to_zero(r);

  constexpr int kCarryRoom = 2;
  copyMantissa(r, a);
  dec_scale(r, kCarryRoom);
  cutDigits(r, kCarryRoom + digits);
  if (a->digit(digits) >= 5) {
    const uint8_t unit = digits % 2 == 0 ? 1 : 10;
    addAt(digitsOf(r), r->byteLength() - 1, {&unit, 1});
  }
  finish(r, a->sign, int64_t{a->exponent} + kCarryRoom, "decimal_round");
}

}  // namespace orbel::decimal
