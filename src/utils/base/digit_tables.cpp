#include "utils/base/digit_tables.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>

namespace {

/// Entry n holds the `Digits` digits of n; any further bytes of an entry are zero.
template <size_t Count, size_t Size, size_t Digits>
constexpr auto numerals(std::string_view alphabet) {
  std::array<std::array<char, Size>, Count> table{};
  for (size_t n = 0; n < Count; ++n) {
    size_t rest = n;
    for (size_t i = Digits; i-- > 0; rest /= alphabet.size()) table[n][i] = alphabet[rest % alphabet.size()];
  }
  return table;
}

template <typename T, size_t Positions>
constexpr auto digitValues() {
  std::array<std::array<T, Positions>, 256> table{};
  for (uint64_t digit = 0; digit <= 9; ++digit) {
    uint64_t value = digit;
    for (T& entry : table['0' + digit]) {
      entry = static_cast<T>(std::min<uint64_t>(value, std::numeric_limits<T>::max()));
      value *= 10;
    }
  }
  return table;
}

template <typename T, size_t Count>
constexpr auto powersOfTen() {
  std::array<T, Count> table{1};
  for (size_t i = 1; i < Count; ++i) table[i] = table[i - 1] * 10;
  return table;
}

template <size_t Count>
constexpr auto reciprocals(std::array<double, Count> table) {
  for (double& entry : table) entry = 1 / entry;
  return table;
}

}  // namespace

constexpr decltype(fourDigitGroups) fourDigitGroups = numerals<10000, 4, 4>("0123456789");
constexpr decltype(twoDigitText) twoDigitText = numerals<100, 3, 2>("0123456789");
constexpr decltype(lowerHexBytes) lowerHexBytes = numerals<256, 3, 2>("0123456789abcdef");
constexpr decltype(upperHexBytes) upperHexBytes = numerals<256, 3, 2>("0123456789ABCDEF");
constexpr decltype(digitValues64) digitValues64 = digitValues<uint64_t, 20>();
constexpr decltype(digitValues32) digitValues32 = digitValues<uint32_t, 10>();
constexpr decltype(integerPowersOfTen) integerPowersOfTen = powersOfTen<int64_t, 16>();
constexpr decltype(positivePowersOfTen) positivePowersOfTen = powersOfTen<double, 11>();
constexpr decltype(negativePowersOfTen) negativePowersOfTen = reciprocals(powersOfTen<double, 16>());
