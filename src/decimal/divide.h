#pragma once

#include "decimal/decimal.h"

/// The long division behind decimal_divide. Both operands are first multiplied by a small integer that
/// brings the divisor's first two digits to 50 or more; with d the amount by which the dividend's
/// exponent then exceeds the divisor's, the quotient is truncated to places + d + 1 digits. Digits come
/// in pairs, and an exact quotient keeps its last pair whole. False where it is refused.
bool dec_sdivide(DecimalNumber r, int places, ConstDecimalNumber a, ConstDecimalNumber b);
