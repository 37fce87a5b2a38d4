#include "decimal/RealTransform.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace orbel::decimal {
namespace {

using Values = RealTransform::Values;

Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex halved(Complex a) { return {a.re / 2, a.im / 2}; }
Complex conjugate(Complex a) { return {a.re, -a.im}; }
Complex timesMinusI(Complex a) { return {a.im, -a.re}; }

void conjugateAll(Values values) {
  for (Complex& value : values) value = conjugate(value);
}

void permuteByBitReversal(Values values) {
  for (size_t i = 1, reversed = 0; i < values.size(); ++i) {
    size_t bit = values.size() / 2;
    for (; (reversed & bit) != 0; bit /= 2) reversed ^= bit;
    reversed |= bit;
    if (i < reversed) std::swap(values[i], values[reversed]);
  }
}

/// Joins single values into transforms of length 2.
void radix2Stage(Values values) {
  for (size_t i = 0; i < values.size(); i += 2) {
    const Complex second = values[i + 1];
    values[i + 1] = values[i] - second;
    values[i] = values[i] + second;
  }
}

/// Joins each four transforms of length `span` into one.
void radix4Stage(Values values, size_t span, Values roots) {
  for (size_t start = 0; start < values.size(); start += 4 * span) {
    const Values block = values.subspan(start, 4 * span);
    for (size_t j = 0; j < span; ++j) {
      const Complex inner = roots[span + j];
      const Complex outer = roots[2 * span + j];
      const Complex a = block[j];
      const Complex b = block[span + j] * inner;
      const Complex c = block[2 * span + j];
      const Complex d = block[3 * span + j] * inner;
      const Complex sum = (c + d) * outer;
      const Complex difference = timesMinusI((c - d) * outer);
      block[j] = (a + b) + sum;
      block[span + j] = (a - b) + difference;
      block[2 * span + j] = (a + b) - sum;
      block[3 * span + j] = (a - b) - difference;
    }
  }
}

}  // namespace

void RealTransform::forward(Values values) {
  prepareRoots(values.size());
  transformComplex(values);
  values[0] = {values[0].re + values[0].im, values[0].re - values[0].im};
  separate(values, false);
}

void RealTransform::inverse(Values spectrum) {
  prepareRoots(spectrum.size());
  spectrum[0] = halved({spectrum[0].re + spectrum[0].im, spectrum[0].re - spectrum[0].im});
  separate(spectrum, true);
  conjugateAll(spectrum);
  transformComplex(spectrum);
  conjugateAll(spectrum);
}

void RealTransform::multiply(Values a, Values b) {
  a[0] = {a[0].re * b[0].re, a[0].im * b[0].im};
  for (size_t k = 1; k < a.size(); ++k) a[k] = a[k] * b[k];
}

// Every root comes straight from sin and cos: the errors of a recurrence would grow with the length.
void RealTransform::prepareRoots(size_t length) {
  if (roots_.size() >= 2 * length) return;
  roots_ = rootArea_.take(2 * length, kOperation);
  for (size_t j = 0; j < length; ++j) {
    const double angle = std::numbers::pi * static_cast<double>(j) / static_cast<double>(length);
    roots_[length + j] = {std::cos(angle), -std::sin(angle)};
  }
  for (size_t i = length - 1; i > 0; --i) roots_[i] = roots_[2 * i];
}

void RealTransform::transformComplex(Values values) const {
  permuteByBitReversal(values);
  size_t span = 1;
  if (std::countr_zero(values.size()) % 2 != 0) {
    radix2Stage(values);
    span = 2;
  }
  for (; span < values.size(); span *= 4) radix4Stage(values, span, roots_);
}

// The complex transform mixes the spectra of the even and of the odd values. This takes them apart
// and joins them into the spectrum of all values, or does the reverse.
void RealTransform::separate(Values values, bool inverse) const {
  const size_t length = values.size();
  for (size_t k = 1; k <= length / 2; ++k) {
    const Complex mirrored = conjugate(values[length - k]);
    const Complex turn = timesMinusI(roots_[length + k]);
    const Complex even = halved(values[k] + mirrored);
    const Complex odd = halved(values[k] - mirrored) * (inverse ? conjugate(turn) : turn);
    values[k] = even + odd;
    values[length - k] = conjugate(even - odd);
  }
}

}  // namespace orbel::decimal
