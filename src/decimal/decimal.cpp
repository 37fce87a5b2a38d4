#include "decimal/decimal.h"

#include <cstring>
#include <new>

#include "decimal/errors.h"
#include "decimal/normal_form.h"

using namespace orbel::decimal;

DecimalNumber decimal_init() {
  DecimalNumber number = new (std::nothrow) DecimalRecord;
  if (number == nullptr) outOfMemory("decimal_init");
  return number;
}

void decimal_free(DecimalNumber number) {
  if (number->id != DecimalRecord::kValidId) return warn("decimal_free", "Invalid DecimalNumber variable");
  delete number;
}

void dec_set_to_zero(DecimalNumber r) {
  r->data[0] = 0;
  r->datalength = 1;
  r->exponent = 0;
  r->sign = 0;
}

void decimal_copy(DecimalNumber r, ConstDecimalNumber a) {
  r->reserve(a->byteLength(), "decimal_copy");
  std::memmove(r->data, a->data, a->byteLength());
  r->datalength = a->datalength;
  r->exponent = a->exponent;
  r->sign = a->sign;
}

void decimal_negate(DecimalNumber r, ConstDecimalNumber a) {
  decimal_copy(r, a);
  r->sign = -r->sign;
}

void decimal_absolute_value(DecimalNumber r, ConstDecimalNumber a) {
  decimal_copy(r, a);
  r->sign = r->sign != 0;
}

void decimal_round(DecimalNumber r, int places, ConstDecimalNumber a) {
  roundToDigits(r, int64_t{places} + 1, a);
}

void dec_round_fixpt(DecimalNumber r, int places, ConstDecimalNumber a) {
  roundToDigits(r, int64_t{a->exponent} + places, a);
}

int decimal_compare(ConstDecimalNumber a, ConstDecimalNumber b) {
  if (a->sign != b->sign) return a->sign > b->sign ? 1 : -1;
  return a->sign * compareMagnitudes(a, b);
}

int decimal_is_even(ConstDecimalNumber a) {
  if (decimal_is_integer(a)) return a->digit(int64_t{a->exponent} - 1) % 2 == 0;
  warn("decimal_is_even", "Non-integer input");
  return 0;
}

char* decimal_version_banner(char* buffer) { return std::strcpy(buffer, "Decimal Library Version 1.0"); }

char* decimal_version_number(char* buffer) { return std::strcpy(buffer, "1.0"); }
