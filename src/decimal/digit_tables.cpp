#include "decimal/digit_tables.h"

#include "decimal/BuiltOnce.h"

namespace {

constinit orbel::decimal::BuiltOnce<DecimalDigitTables> tables;

}  // namespace

DecimalDigitTables::DecimalDigitTables() {
  for (size_t i = 0; i < div100.size(); ++i) {
    div100[i] = i / 100;
    mod100[i] = i % 100;
  }
  for (size_t i = 0; i < div10.size(); ++i) {
    div10[i] = i / 10;
    mod10[i] = i % 10;
  }
}

const DecimalDigitTables& dec_init_util_data() { return tables.get("dec_init_util_data"); }

void dec_release_digit_tables() { tables.release(); }
