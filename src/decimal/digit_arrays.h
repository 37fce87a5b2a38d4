#pragma once

// Arithmetic on bare arrays of base-100 digits, most significant first.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orbel::decimal {

inline constexpr int kBase = 100;

using Digits = std::span<uint8_t>;
using ConstDigits = std::span<const uint8_t>;

struct Halves {
  ConstDigits high;
  ConstDigits low;
};

inline Halves halvesOf(ConstDigits digits) {
  return {digits.first(digits.size() / 2), digits.subspan(digits.size() / 2)};
}

/// Adds `addend` to the digits of `sum` that start at `offset`. A carry out of `sum` is dropped.
void addAt(Digits sum, size_t offset, ConstDigits addend);

/// The same for subtraction.
void subtractAt(Digits difference, size_t offset, ConstDigits subtrahend);

/// Writes |a - b|, all three of one length, and returns the sign of a - b.
int signedDifference(Digits difference, ConstDigits a, ConstDigits b);

/// Adds `digits` * `factor` (0 to 99) to `sum`, which has the same length, and returns the carry.
int addMultiple(Digits sum, ConstDigits digits, int factor);

}  // namespace orbel::decimal
