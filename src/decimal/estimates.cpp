#include "decimal/estimates.h"

#include <cmath>

namespace {

constexpr double kExcess = 1.00001;

double roughly(ConstDecimalNumber a) {
  constexpr int kPlaces = 15;
  DecimalRecord rounded;
  decimal_round(&rounded, kPlaces, a);
  return decimal_to_double(&rounded);
}

}  // namespace

void dec_estimate_inverse_sqrt(DecimalNumber r, ConstDecimalNumber a) {
  decimal_set_double(r, 1 / std::sqrt(roughly(a)));
}

void dec_estimate_inverse_cbrt(DecimalNumber r, ConstDecimalNumber a) {
  decimal_set_double(r, kExcess / std::exp(std::log(roughly(a)) / 3));
}

void dec_estimate_log(DecimalNumber r, ConstDecimalNumber a) {
  decimal_set_double(r, kExcess * std::log(roughly(a)));
}

void dec_estimate_asin(DecimalNumber r, ConstDecimalNumber a) {
  decimal_set_double(r, kExcess * std::asin(roughly(a)));
}

void dec_estimate_acos(DecimalNumber r, ConstDecimalNumber a) {
  decimal_set_double(r, kExcess * std::acos(roughly(a)));
}
