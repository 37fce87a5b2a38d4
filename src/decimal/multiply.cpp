#include "decimal/multiply.h"

#include <algorithm>
#include <bit>

#include "decimal/errors.h"
#include "decimal/normal_form.h"
#include "decimal/workspace.h"

using namespace orbel::decimal;

namespace {

/// With a shorter operand the schoolbook method is faster.
constexpr int kFastMultiplyDigits = 95;
constexpr int kMinTransformBytes = 4;

/// The transform works on two bytes at a time.
constexpr int kTermBase = kBase * kBase;

/// Reads the bytes as terms, and pads them with as many zeros.
void loadTerms(RealTransform::Values terms, ConstDigits digits) {
  const auto term = [&](size_t i) { return static_cast<double>(digits[2 * i] * kBase + digits[2 * i + 1]); };
  const size_t filled = terms.size() / 2;
  for (size_t k = 0; k < filled; ++k) terms[k] = {term(2 * k), term(2 * k + 1)};
  std::fill(terms.begin() + filled, terms.end(), Complex{0, 0});
}

/// Rounds the terms of a convolution and carries. The last term is always zero, and the carry out of
/// the first one leads the product.
void storeTerms(Digits product, RealTransform::Values terms) {
  const double scale = 1.0 / static_cast<double>(terms.size());
  int64_t carry = 0;
  for (size_t place = 2 * terms.size(); place-- > 0;) {
    if (place > 0) {
      const Complex pair = terms[(place - 1) / 2];
      carry += static_cast<int64_t>((place % 2 != 0 ? pair.re : pair.im) * scale + 0.5);
    }
    const int64_t term = carry % kTermBase;
    carry /= kTermBase;
    product[2 * place] = term / kBase;
    product[2 * place + 1] = term % kBase;
  }
}

Digits borrowDigits(size_t size) { return {dec_get_stack_ptr(size), size}; }

/// With halves a1, a0 and b1, b0, the middle term a1 b0 + a0 b1 is a1 b1 + a0 b0 - (a1 - a0)(b1 - b0),
/// so three products of half the size are enough.
void splitProduct(Digits product, ConstDigits a, ConstDigits b) {
  const size_t size = a.size();
  if (size <= kDecimalMaxTransformBytes) {
    return dec_fast_mul_fft(product.data(), a.data(), b.data(), static_cast<int>(size));
  }

  const Halves aHalves = halvesOf(a);
  const Halves bHalves = halvesOf(b);
  const Digits differences = borrowDigits(size);
  const Digits aDifference = differences.first(size / 2);
  const Digits bDifference = differences.last(size / 2);
  const Digits crossProduct = borrowDigits(size);
  const Digits middle = borrowDigits(size + 1);

  dec_push_int(signedDifference(aDifference, aHalves.high, aHalves.low) *
               signedDifference(bDifference, bHalves.high, bHalves.low));
  splitProduct(crossProduct, aDifference, bDifference);
  splitProduct(product.first(size), aHalves.high, bHalves.high);
  splitProduct(product.last(size), aHalves.low, bHalves.low);

  middle[0] = 0;
  std::copy_n(product.begin(), size, middle.begin() + 1);
  addAt(middle, 1, product.last(size));
  (dec_pop_int() > 0 ? subtractAt : addAt)(middle, 1, crossProduct);
  addAt(product, size / 2 - 1, middle);
  dec_restore_stack_ptr(3);
}

void schoolbookProduct(Digits product, ConstDigits a, ConstDigits b) {
  std::fill(product.begin(), product.end(), 0);
  for (size_t i = a.size(); i-- > 0;) product[i] = addMultiple(product.subspan(i + 1, b.size()), b, a[i]);
}

Digits resize(DecimalNumber r, int64_t bytes, const char* operation) {
  r->reserve(bytes, operation);
  r->datalength = static_cast<int32_t>(2 * bytes);
  return digitsOf(r);
}

bool finishProduct(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b) {
  return finish(r, a->sign * b->sign, int64_t{a->exponent} + b->exponent, "decimal_multiply");
}

}  // namespace

int dec_next_power_of_2(int n) {
  if (n > INT32_MAX / 2 + 1) fail("dec_next_power_of_2", "ERROR :sizeof(int) too small ??");
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(n, kMinTransformBytes))));
}

void dec_fast_mul_fft(uint8_t* product, const uint8_t* a, const uint8_t* b, int size) {
  const size_t bytes = size;
  RealTransform& transform = threadTransform();
  const RealTransform::Values work = transform.workArrays(bytes);
  const RealTransform::Values aTerms = work.first(bytes / 2);
  const RealTransform::Values bTerms = work.last(bytes / 2);
  loadTerms(aTerms, {a, bytes});
  loadTerms(bTerms, {b, bytes});
  transform.forward(aTerms);
  transform.forward(bTerms);
  RealTransform::multiply(aTerms, bTerms);
  transform.inverse(aTerms);
  storeTerms({product, 2 * bytes}, aTerms);
}

bool dec_fast_multiply(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b) {
  const int longer = static_cast<int>(std::max(a->byteLength(), b->byteLength()));
  const int64_t size = dec_next_power_of_2(longer);
  const Temporary paddedA;
  const Temporary paddedB;
  copyMantissa(paddedA, a);
  copyMantissa(paddedB, b);
  dec_pad(paddedA, 2 * size);
  dec_pad(paddedB, 2 * size);
  splitProduct(resize(r, 2 * size, "dec_fast_multiply"), digitsOf(paddedA), digitsOf(paddedB));
  return finishProduct(r, a, b);
}

bool decimal_multiply(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b) {
  if (a->sign == 0 || b->sign == 0) {
    dec_set_to_zero(r);
    return true;
  }
  if (int64_t{a->datalength} + b->datalength > kDecimalMostDigits)
    return tooManyDigits(r, "decimal_multiply");
  if (std::min(a->datalength, b->datalength) >= kFastMultiplyDigits) return dec_fast_multiply(r, a, b);
  schoolbookProduct(resize(r, a->byteLength() + b->byteLength(), "decimal_multiply"), digitsOf(a),
                    digitsOf(b));
  return finishProduct(r, a, b);
}
