#include "decimal/divide.h"

#include <algorithm>
#include <utility>

#include "decimal/constants.h"
#include "decimal/errors.h"
#include "decimal/normal_form.h"
#include "decimal/workspace.h"

using namespace orbel::decimal;

namespace {

constexpr int kMaxLongDivisionPlaces = 249;
constexpr int kIntegerDivisionPlaces = 4;

/// Digits computed beyond those wanted, to absorb the errors of rounding.
constexpr int kQuotientGuardDigits = 8;
constexpr int kReciprocalGuardDigits = 16;

/// Produces a quotient byte by byte. The dividend is below 100 times the divisor, whose first byte is
/// at least 50, and has one byte before the divisor's first.
class LongDivision {
 public:
  LongDivision(ConstDigits dividend, ConstDigits divisor)
      : dividend_(dividend),
        divisor_(divisor),
        trialDivisor_(divisor[0] * kBase + byteAt(divisor, 1)),
        remainder_(clearedDigits(remainderArea_, divisor.size() + 1)),
        product_(clearedDigits(productArea_, divisor.size() + 1)),
        consumed_(divisor.size()) {
    // The remainder starts as the dividend's first bytes behind a zero byte: what bringing them down one
    // by one would leave, at the cost of one pass rather than one for each byte of the divisor.
    std::copy_n(dividend.begin(), std::min(divisor.size(), dividend.size()), remainder_.begin() + 1);
  }

  uint8_t nextByte() {
    bringDown();
    const int leading = (remainder_[0] * kBase + remainder_[1]) * kBase + byteAt(remainder_, 2);
    // The estimate is right, or one too large.
    int estimate = std::min(leading / trialDivisor_, kBase - 1);
    std::fill(product_.begin(), product_.end(), 0);
    product_[0] = addMultiple(product_.subspan(1), divisor_, estimate);
    if (std::lexicographical_compare(remainder_.begin(), remainder_.end(), product_.begin(),
                                     product_.end())) {
      subtractAt(product_, 1, divisor_);
      --estimate;
    }
    subtractAt(remainder_, 0, product_);
    return estimate;
  }

  bool isExact() const {
    return consumed_ >= dividend_.size() &&
           std::all_of(remainder_.begin(), remainder_.end(), [](uint8_t pair) { return pair == 0; });
  }

 private:
  static int byteAt(ConstDigits digits, size_t i) { return i < digits.size() ? digits[i] : 0; }

  static Digits clearedDigits(DecimalNumber area, size_t bytes) {
    dec_set_to_zero(area);
    dec_pad(area, 2 * bytes);
    return digitsOf(area);
  }

  void bringDown() {
    std::copy(remainder_.begin() + 1, remainder_.end(), remainder_.begin());
    remainder_.back() = byteAt(dividend_, consumed_++);
  }

  ConstDigits dividend_;
  ConstDigits divisor_;
  int trialDivisor_;
  Temporary remainderArea_;
  Temporary productArea_;
  Digits remainder_;
  Digits product_;
  size_t consumed_;
};

/// r = the digits of a * factor, with exponent 0. Returns the exponent that the product has.
int64_t prepareOperand(DecimalNumber r, ConstDecimalNumber a, int factor) {
  r->reserve(a->byteLength() + 1, "dec_sdivide");
  dec_set_to_zero(r);
  dec_pad(r, 2 * (a->byteLength() + 1));
  r->data[0] = addMultiple(digitsOf(r).subspan(1), digitsOf(a), factor);
  finish(r, 1, 2, "dec_sdivide");
  return int64_t{a->exponent} + std::exchange(r->exponent, 0);
}

/// Writes the first `digits` digits of the quotient into r.
void divideDigits(DecimalNumber r, int64_t digits, ConstDigits dividend, ConstDigits divisor) {
  LongDivision division(dividend, divisor);
  int64_t bytes = 0;
  do {
    r->reserve(bytes + 1, "dec_sdivide");
    r->data[bytes++] = division.nextByte();
  } while (2 * bytes < digits && !division.isExact());
  r->datalength = static_cast<int32_t>(2 * bytes);
  if (!division.isExact()) cutDigits(r, digits);
}

/// Settles a division in which an operand is zero.
bool dividedZero(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b, const char* operation) {
  if (a->sign != 0 && b->sign != 0) return false;
  if (b->sign == 0) warn(operation, "Divide by 0");
  dec_set_to_zero(r);
  return true;
}

/// r = 1 / mantissa to a count of digits, by Newton's steps x = x * (2 - mantissa * x). False, with r
/// zero, where a step is refused.
bool invertMantissa(DecimalNumber r, int64_t digits, ConstDecimalNumber mantissa) {
  const int64_t workingDigits = digits + kReciprocalGuardDigits;
  const Temporary estimate;
  const Temporary product;
  const Temporary factor;
  const Temporary change;
  decimal_set_double(estimate, 1 / decimal_to_double(mantissa));
  // A step that changed the estimate by e leaves an error of about e squared.
  do {
    const bool stepped = decimal_multiply(product, mantissa, estimate) &&
                         decimal_subtract(factor, decimal_constant(DecimalConstant::Two), product) &&
                         decimal_multiply(product, estimate, factor);
    roundToDigits(factor, workingDigits, product);
    if (!stepped || !decimal_subtract(change, factor, estimate)) {
      dec_set_to_zero(r);
      return false;
    }
    decimal_copy(estimate, factor);
  } while (change->sign != 0 && -2 * int64_t{change->exponent} <= workingDigits);
  roundToDigits(r, digits, estimate);
  return true;
}

bool divideByReciprocal(DecimalNumber r, int places, ConstDecimalNumber a, ConstDecimalNumber b) {
  const int64_t exponent = int64_t{a->exponent} - b->exponent;
  const int64_t digits = int64_t{places} + std::max<int64_t>(0, exponent) + 1;
  if (!std::in_range<int32_t>(digits)) return exponentOutOfRange(r, "decimal_divide");
  // The steps multiply numbers of the quotient's length and of the operands'.
  if (digits + kQuotientGuardDigits + std::max(a->datalength, b->datalength) > kDecimalMostDigits) {
    return tooManyDigits(r, "decimal_divide");
  }

  const Temporary mantissa;
  const Temporary reciprocal;
  const Temporary product;
  copyMantissa(mantissa, b);
  if (!invertMantissa(reciprocal, digits + kQuotientGuardDigits, mantissa)) return false;
  copyMantissa(mantissa, a);
  if (!decimal_multiply(product, mantissa, reciprocal)) return false;
  roundToDigits(r, digits, product);
  return finish(r, a->sign * b->sign, r->exponent + exponent, "decimal_divide");
}

bool longDivide(DecimalNumber r, int places, ConstDecimalNumber a, ConstDecimalNumber b,
                const char* operation) {
  const int factor = b->data[0] < kBase / 2 ? kBase / (b->data[0] + 1) : 1;
  const Temporary dividend;
  const Temporary divisor;
  int64_t exponent = prepareOperand(dividend, a, factor) - prepareOperand(divisor, b, factor);
  const int64_t digits = std::max(places, 0) + std::max<int64_t>(0, exponent) + 1;

  // Either way the quotient's first byte then has two significant digits.
  if (compareMagnitudes(dividend, divisor) >= 0) {
    dec_scale(dividend, 1);
    ++exponent;
  }
  if (!std::in_range<int32_t>(exponent)) return exponentOutOfRange(r, operation);
  if (digits > kDecimalMostDigits || digits * b->datalength > kDecimalMostDivisionSteps) {
    return tooManyDigits(r, operation);
  }
  divideDigits(r, digits, digitsOf(dividend), digitsOf(divisor));
  return finish(r, a->sign * b->sign, exponent, operation);
}

}  // namespace

bool dec_sdivide(DecimalNumber r, int places, ConstDecimalNumber a, ConstDecimalNumber b) {
  return dividedZero(r, a, b, "dec_sdivide") || longDivide(r, places, a, b, "dec_sdivide");
}

bool decimal_divide(DecimalNumber r, int places, ConstDecimalNumber a, ConstDecimalNumber b) {
  if (dividedZero(r, a, b, "decimal_divide")) return true;
  if (places > kMaxLongDivisionPlaces) return divideByReciprocal(r, places, a, b);
  return longDivide(r, places, a, b, "decimal_divide");
}

bool decimal_reciprocal(DecimalNumber r, int places, ConstDecimalNumber a) {
  if (a->sign == 0) {
    warn("decimal_reciprocal", "Input = 0");
    dec_set_to_zero(r);
    return true;
  }
  const int64_t digits = int64_t{std::max(places, 0)} + 1;
  if (digits + kReciprocalGuardDigits + a->datalength > kDecimalMostDigits) {
    return tooManyDigits(r, "decimal_reciprocal");
  }
  const Temporary mantissa;
  copyMantissa(mantissa, a);
  return invertMantissa(r, digits, mantissa) &&
         finish(r, a->sign, int64_t{r->exponent} - a->exponent, "decimal_reciprocal");
}

bool decimal_integer_divide(DecimalNumber q, ConstDecimalNumber a, ConstDecimalNumber b) {
  if (!dec_sdivide(q, kIntegerDivisionPlaces, a, b)) return false;
  if (q->exponent < 1) {
    dec_set_to_zero(q);
    return true;
  }
  cutDigits(q, q->exponent);
  dec_normalize(q);
  return true;
}

bool decimal_integer_div_rem(DecimalNumber q, DecimalNumber rem, ConstDecimalNumber a, ConstDecimalNumber b) {
  const Temporary product;
  if (decimal_integer_divide(q, a, b) && decimal_multiply(product, q, b) && decimal_subtract(rem, a, product))
    return true;
  dec_set_to_zero(q);
  dec_set_to_zero(rem);
  return false;
}
