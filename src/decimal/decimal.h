#pragma once

// Signed decimal numbers of any length. Sums, differences and products are exact; division and
// rounding keep `places` significant digits after the first.
//
// An operation writes into a number `r` that the caller made and that is none of its operands.
// Operands are only read, so threads may share them, and no operation takes a lock. A bad input gives
// a warning and a defined result, usually zero. An operation whose result would need an exponent that
// does not fit in 32 bits, or more digits than the limits below allow, is refused: r is zero after a
// warning, and the arithmetic then returns false, so that a caller can tell the refusal from a true zero.
// Rounding, which gives a number one digit longer at most, is refused only at the top of the exponents'
// range, and says so by its warning alone.

#include <cstddef>
#include <cstdint>

#include "decimal/DecimalRecord.h"

using DecimalNumber = DecimalRecord*;
using ConstDecimalNumber = const DecimalRecord*;

/// The most digits that an operation lays out: those from the highest place of either operand of a sum or
/// difference to the lowest, those of both factors of a product, and those that a quotient keeps. A few
/// bytes of text such as "1E+100000000" ask for a hundred million digits once they are added to 1, so an
/// operation that would lay out more is refused with the warning "Too many digits", which bounds any one
/// operation to about a second and a few tens of MiB.
inline constexpr int64_t kDecimalMostDigits = 4'000'000;

/// Each digit of a quotient takes a pass over the divisor's digits, so a division for which the two counts
/// multiplied exceed this is refused the same way.
inline constexpr int64_t kDecimalMostDivisionSteps = 250'000'000;

/// A new zero, to be released with decimal_free.
[[nodiscard]] DecimalNumber decimal_init();
void decimal_free(DecimalNumber number);

void dec_set_to_zero(DecimalNumber r);
void decimal_copy(DecimalNumber r, ConstDecimalNumber a);
void decimal_negate(DecimalNumber r, ConstDecimalNumber a);
void decimal_absolute_value(DecimalNumber r, ConstDecimalNumber a);

// Each of these returns false when it is refused.

bool decimal_add(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b);
bool decimal_subtract(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b);
bool decimal_multiply(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b);

/// Keeps one more digit for each power of ten by which a exceeds b. Up to 249 places the quotient is
/// truncated; beyond that it comes from the reciprocal and is rounded. A zero divisor gives zero and a
/// warning, and is no refusal.
bool decimal_divide(DecimalNumber r, int places, ConstDecimalNumber a, ConstDecimalNumber b);
bool decimal_reciprocal(DecimalNumber r, int places, ConstDecimalNumber a);

/// The quotient is truncated toward zero.
bool decimal_integer_divide(DecimalNumber q, ConstDecimalNumber a, ConstDecimalNumber b);
bool decimal_integer_div_rem(DecimalNumber q, DecimalNumber rem, ConstDecimalNumber a, ConstDecimalNumber b);

/// Halves round away from zero.
void decimal_round(DecimalNumber r, int places, ConstDecimalNumber a);

/// The same, where `places` counts the digits after the point.
void dec_round_fixpt(DecimalNumber r, int places, ConstDecimalNumber a);

/// -1, 0 or 1.
int decimal_compare(ConstDecimalNumber a, ConstDecimalNumber b);
inline int decimal_sign(ConstDecimalNumber a) { return a->sign; }

/// The exponent of scientific notation; 0 for zero.
inline int64_t decimal_exponent(ConstDecimalNumber a) { return a->sign == 0 ? 0 : int64_t{a->exponent} - 1; }
inline int decimal_significant_digits(ConstDecimalNumber a) { return a->datalength; }
inline int decimal_is_integer(ConstDecimalNumber a) { return a->sign == 0 || a->exponent >= a->datalength; }

/// A number that is no integer gives a warning and counts as odd.
int decimal_is_even(ConstDecimalNumber a);
inline int decimal_is_odd(ConstDecimalNumber a) { return !decimal_is_even(a); }

void decimal_set_long(DecimalNumber r, int64_t value);

/// Rounds to 15 significant digits.
void decimal_set_double(DecimalNumber r, double value);

/// Reads leading blanks, a sign, digits with at most one point, and an exponent after "e" or "E". False,
/// with r zero and a warning, for a text that is malformed or whose exponent lies out of range.
bool decimal_set_string(DecimalNumber r, const char* text);

/// Rounds halves away from zero, and saturates.
int64_t decimal_to_long(ConstDecimalNumber a);

/// The nearest double.
double decimal_to_double(ConstDecimalNumber a);

// The caller's buffer must be large enough for the text and its terminator. Negative `places` show
// every digit.

/// "1.2345E+2". Takes at most kDecimalScientificExtra bytes more than it has digits.
void decimal_to_string(char* buffer, int places, ConstDecimalNumber a);
inline constexpr size_t kDecimalScientificExtra = sizeof("-.E-2147483649");

/// "123.45", with `places` decimals; with none it has no point.
void decimal_to_fixpt_string(char* buffer, int places, ConstDecimalNumber a);

/// The length of that text, without its terminator.
size_t decimal_fixpt_length(int places, ConstDecimalNumber a);

/// The integer part, truncated toward zero.
void decimal_to_integer_string(char* buffer, ConstDecimalNumber a);

/// The fixed-point text with `radix` for its point and, unless one of them is 0, `separator` between
/// groups of `groupSize` integer digits.
void decimal_to_fixpt_stringex(char* buffer, int places, ConstDecimalNumber a, char radix, char separator,
                               int groupSize);

/// The same in a buffer that the caller releases with free.
[[nodiscard]] char* decimal_to_fixpt_string_alloc(int places, ConstDecimalNumber a, char radix,
                                                  char separator, int groupSize);

/// Both return the buffer; 64 bytes are enough.
char* decimal_version_banner(char* buffer);
char* decimal_version_number(char* buffer);
