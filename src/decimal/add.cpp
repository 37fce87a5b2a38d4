#include <algorithm>
#include <utility>

#include "decimal/decimal.h"
#include "decimal/normal_form.h"
#include "decimal/workspace.h"

using namespace orbel::decimal;

namespace {

/// Leading zeros that take a carry.
constexpr int kCarryRoom = 2;

/// r = a + bSign * |b|.
bool addSigned(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b, int bSign,
               const char* operation) {
  if (bSign == 0) {
    decimal_copy(r, a);
    return true;
  }
  if (a->sign == 0) {
    decimal_copy(r, b);
    r->sign = bSign;
    return true;
  }

  const bool sameSign = a->sign == bSign;
  const bool aIsLarger = compareMagnitudes(a, b) >= 0;
  const ConstDecimalNumber larger = aIsLarger ? a : b;
  const ConstDecimalNumber smaller = aIsLarger ? b : a;
  const int64_t gap = kCarryRoom + int64_t{larger->exponent} - smaller->exponent;
  if (!std::in_range<int32_t>(gap + smaller->datalength)) return exponentOutOfRange(r, operation);
  const int64_t span = std::max<int64_t>(larger->datalength, gap - kCarryRoom + smaller->datalength);
  if (span > kDecimalMostDigits) return tooManyDigits(r, operation);

  // The smaller number's digits must fall into the same halves of their bytes as those of the result.
  const Temporary aligned;
  copyMantissa(aligned, smaller);
  if (gap % 2 != 0) dec_scale(aligned, 1);

  copyMantissa(r, larger);
  dec_scale(r, kCarryRoom);
  dec_pad(r, gap + smaller->datalength);
  (sameSign ? addAt : subtractAt)(digitsOf(r), gap / 2, digitsOf(aligned));
  return finish(r, aIsLarger ? a->sign : bSign, int64_t{larger->exponent} + kCarryRoom, operation);
}

}  // namespace

bool decimal_add(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b) {
  return addSigned(r, a, b, b->sign, "decimal_add");
}

bool decimal_subtract(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b) {
  return addSigned(r, a, b, -b->sign, "decimal_subtract");
}
