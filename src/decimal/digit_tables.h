#pragma once

#include <array>
#include <cstdint>

/// Quotients and remainders of small numbers, so that digit arithmetic need not divide.
struct DecimalDigitTables {
  DecimalDigitTables();

  std::array<uint8_t, 10000> div100;
  std::array<uint8_t, 10000> mod100;
  std::array<uint8_t, 100> div10;
  std::array<uint8_t, 100> mod10;
};

/// The tables, built on first use.
const DecimalDigitTables& dec_init_util_data();

/// Only while no other thread computes.
void dec_release_digit_tables();

struct DecimalQuotient {
  uint8_t quotient;
  uint8_t remainder;
};

/// For 0 to 9999.
inline DecimalQuotient dec_divide_by_100(int value) {
  const DecimalDigitTables& tables = dec_init_util_data();
  return {tables.div100[value], tables.mod100[value]};
}

/// For 0 to 99.
inline DecimalQuotient dec_divide_by_10(int value) {
  const DecimalDigitTables& tables = dec_init_util_data();
  return {tables.div10[value], tables.mod10[value]};
}

constexpr int dec_int_width() { return sizeof(int); }
