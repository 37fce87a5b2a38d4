#pragma once

// What the operations share to take a record out of the normal form and back into it.

#include "decimal/decimal.h"
#include "decimal/digit_arrays.h"

/// Removes leading and trailing zeros. A record whose sign is 0 is left alone.
void dec_normalize(DecimalNumber r);

/// Extends a shorter record to `digits` digits with zeros.
void dec_pad(DecimalNumber r, int64_t digits);

/// Inserts `count` leading zeros and raises the exponent, so that the value stays.
void dec_scale(DecimalNumber r, int count);

namespace orbel::decimal {

inline Digits digitsOf(DecimalNumber a) { return {a->data, static_cast<size_t>(a->byteLength())}; }
inline ConstDigits digitsOf(ConstDecimalNumber a) { return {a->data, static_cast<size_t>(a->byteLength())}; }

/// Copies the digits alone: r = |a| with exponent 0, which no later shift can overflow.
void copyMantissa(DecimalNumber r, ConstDecimalNumber a);

/// -1, 0 or 1, for two numbers of which both or neither are zero.
int compareMagnitudes(ConstDecimalNumber a, ConstDecimalNumber b);

/// Drops the digits after the first `digits`, of which there is at least one.
void cutDigits(DecimalNumber r, int64_t digits);

/// Gives the digits in r this sign and exponent, and normalises. An exponent out of range gives zero,
/// a warning that names the operation, and false.
bool finish(DecimalNumber r, int sign, int64_t exponent, const char* operation);

/// r = 0, with that warning. Gives false, for the operation to return.
bool exponentOutOfRange(DecimalNumber r, const char* operation);

/// r = 0, with the warning for a result beyond kDecimalMostDigits or kDecimalMostDivisionSteps. Gives
/// false, for the operation to return.
bool tooManyDigits(DecimalNumber r, const char* operation);

/// Rounds to a count of significant digits, which may be 0 or less, halves away from zero.
void roundToDigits(DecimalNumber r, int64_t digits, ConstDecimalNumber a);

}  // namespace orbel::decimal
