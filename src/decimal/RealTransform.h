#pragma once

#include <cstddef>
#include <span>

#include "decimal/ScratchArray.h"

namespace orbel::decimal {

/// Plain, because the product of std::complex tests for infinities and its constructor clears.
struct Complex {
  double re;
  double im;
};

/// The discrete Fourier transform of real values, whose count is a power of two and at least 4.
///
/// Two neighbouring values share a Complex, so n values take a complex transform of length n / 2. The
/// spectrum is held in the same place: element k is the term of frequency k, except that element 0
/// holds the two real terms, of frequency 0 and n / 2.
class RealTransform {
 public:
  using Values = std::span<Complex>;

  void forward(Values values);

  /// Undoes forward, leaving the values n / 2 times too large.
  void inverse(Values spectrum);

  /// The spectrum of the cyclic convolution, in `a`.
  static void multiply(Values a, Values b);

  /// Work arrays, kept for the next product.
  Values workArrays(size_t count) { return work_.take(count, kOperation); }

 private:
  static constexpr const char* kOperation = "dec_fast_mul_fft";

  void prepareRoots(size_t length);
  void transformComplex(Values values) const;
  void separate(Values values, bool inverse) const;

  ScratchArray<Complex> work_;
  ScratchArray<Complex> rootArea_;
  /// For each power of two h, roots_[h + j] = exp(-i pi j / h).
  Values roots_;
};

}  // namespace orbel::decimal
