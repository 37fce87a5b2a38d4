#pragma once

// Starting values for iterations, from the math library. Except for the inverse square root they are
// 1.00001 times too large, so that an iteration knows from which side it starts.

#include "decimal/decimal.h"

void dec_estimate_inverse_sqrt(DecimalNumber r, ConstDecimalNumber a);
void dec_estimate_inverse_cbrt(DecimalNumber r, ConstDecimalNumber a);
void dec_estimate_log(DecimalNumber r, ConstDecimalNumber a);
void dec_estimate_asin(DecimalNumber r, ConstDecimalNumber a);
void dec_estimate_acos(DecimalNumber r, ConstDecimalNumber a);
