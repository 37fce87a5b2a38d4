#pragma once

// The methods behind decimal_multiply for long operands.

#include <cstdint>

#include "decimal/decimal.h"

/// r = a * b, by one transform or by splitting the operands until their halves fit into one. False, as
/// from decimal_multiply, for a product whose exponent leaves 32 bits.
bool dec_fast_multiply(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b);

/// Multiplies two arrays of `size` base-100 bytes into one of twice that size. The size is a power of
/// two from 4 to kDecimalMaxTransformBytes.
void dec_fast_mul_fft(uint8_t* product, const uint8_t* a, const uint8_t* b, int size);

/// Up to here the rounding errors of the transform stay far below one half.
inline constexpr int kDecimalMaxTransformBytes = 262144;

/// The smallest power of two that is at least n, and at least 4.
int dec_next_power_of_2(int n);
