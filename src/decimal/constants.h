#pragma once

#include "decimal/decimal.h"

enum class DecimalConstant {
  Zero,
  One,
  Two,
  Three,
  Four,
  Five,
  Ten,
  Half,
  Point85,
  OneOver125,
  OneOver64,
  OneOver256,
  Eight,
  Sixteen,
  Twenty,
  Ln2,
  Ln3,
  Ln10,
  Log10E,
  E,
  Pi,
  HalfPi,
  TwoPi,
  Count
};

/// The irrational constants are good for at least this many digits.
inline constexpr int kDecimalConstantDigits = 128;

/// From a cache that is built on first use and never changes.
ConstDecimalNumber decimal_constant(DecimalConstant constant);

/// Only while no other thread computes.
void dec_release_constants();

/// Sets the default precision, at first 30, to at least 2, and returns it.
int decimal_set_default_precision(int digits);
int decimal_default_precision();
