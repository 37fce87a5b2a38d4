#include "decimal/digit_arrays.h"

#include <algorithm>
#include <cstring>

namespace orbel::decimal {
namespace {

/// Adds (Direction 1) or subtracts (-1), and carries or borrows as far as needed.
template <int Direction>
void combineAt(Digits target, size_t offset, ConstDigits operand) {
  int carry = 0;
  const auto step = [&](uint8_t& place, int amount) {
    const int value = place + Direction * (amount + carry);
    carry = value < 0 || value >= kBase;
    place = value - Direction * carry * kBase;
  };
  for (size_t i = operand.size(); i-- > 0;) step(target[offset + i], operand[i]);
  while (carry != 0 && offset > 0) step(target[--offset], 0);
}

}  // namespace

void addAt(Digits sum, size_t offset, ConstDigits addend) { combineAt<1>(sum, offset, addend); }

void subtractAt(Digits difference, size_t offset, ConstDigits subtrahend) {
  combineAt<-1>(difference, offset, subtrahend);
}

int signedDifference(Digits difference, ConstDigits a, ConstDigits b) {
  const int order = std::memcmp(a.data(), b.data(), a.size());
  if (order < 0) std::swap(a, b);
  std::copy(a.begin(), a.end(), difference.begin());
  subtractAt(difference, 0, b);
  return (order > 0) - (order < 0);
}

int addMultiple(Digits sum, ConstDigits digits, int factor) {
  unsigned carry = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    const unsigned value = sum[i] + digits[i] * factor + carry;
    carry = value / kBase;
    sum[i] = value - carry * kBase;
  }
  return static_cast<int>(carry);
}

}  // namespace orbel::decimal
