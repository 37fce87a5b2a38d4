// Answers lines of "OPERATION PLACES A B" with the result in scientific form, for test_arithmetic.py.

#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "decimal/constants.h"
#include "decimal/decimal.h"

namespace {

std::string scientific(ConstDecimalNumber number) {
  std::string text(number->datalength + kDecimalScientificExtra + 1, '\0');
  decimal_to_string(text.data(), -1, number);
  return text.c_str();
}

}  // namespace

int main() {
  DecimalRecord a, b, r, quotient;
  int places = 0;
  const std::map<std::string, std::function<void()>> operations = {
      {"add", [&] { decimal_add(&r, &a, &b); }},
      {"subtract", [&] { decimal_subtract(&r, &a, &b); }},
      {"multiply", [&] { decimal_multiply(&r, &a, &b); }},
      {"divide", [&] { decimal_divide(&r, places, &a, &b); }},
      {"reciprocal", [&] { decimal_reciprocal(&r, places, &a); }},
      {"quotient", [&] { decimal_integer_divide(&r, &a, &b); }},
      {"remainder", [&] { decimal_integer_div_rem(&quotient, &r, &a, &b); }},
      {"round", [&] { decimal_round(&r, places, &a); }},
      {"round_fixpt", [&] { dec_round_fixpt(&r, places, &a); }},
      {"compare", [&] { decimal_set_long(&r, decimal_compare(&a, &b)); }},
      {"long", [&] { decimal_set_long(&r, decimal_to_long(&a)); }},
      {"constant", [&] { decimal_copy(&r, decimal_constant(static_cast<DecimalConstant>(places))); }},
  };
  for (std::string name, first, second; std::cin >> name >> places >> first >> second;) {
    decimal_set_string(&a, first.c_str());
    decimal_set_string(&b, second.c_str());
    operations.at(name)();
    std::cout << scientific(&r) << '\n';
  }
}
