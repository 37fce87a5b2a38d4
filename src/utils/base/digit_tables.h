#pragma once

#include <array>
#include <cstdint>

/// "0000" to "9999", without terminators.
extern const std::array<std::array<char, 4>, 10000> fourDigitGroups;

/// "00" to "99", and "00" to "ff" or "FF", each with a terminator.
extern const std::array<std::array<char, 3>, 100> twoDigitText;
extern const std::array<std::array<char, 3>, 256> lowerHexBytes;
extern const std::array<std::array<char, 3>, 256> upperHexBytes;

/// What a byte adds to a number, by its position from the right; 0 for a byte that is no digit.
/// Products that do not fit wrap in the 64-bit table and saturate in the 32-bit one.
extern const std::array<std::array<uint64_t, 20>, 256> digitValues64;
extern const std::array<std::array<uint32_t, 10>, 256> digitValues32;

extern const std::array<int64_t, 16> integerPowersOfTen;
extern const std::array<double, 11> positivePowersOfTen;
extern const std::array<double, 16> negativePowersOfTen;
