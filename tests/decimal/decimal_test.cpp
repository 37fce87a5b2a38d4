#include "decimal/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "decimal/constants.h"
#include "decimal/digit_tables.h"
#include "decimal/estimates.h"
#include "decimal/multiply.h"
#include "decimal/workspace.h"

namespace {

struct Number : DecimalRecord {
  explicit Number(const std::string& text = "0") { decimal_set_string(this, text.c_str()); }
  operator ConstDecimalNumber() const { return this; }
};

std::string scientific(ConstDecimalNumber a, int places = -1) {
  char text[512];
  decimal_to_string(text, places, a);
  return text;
}

TEST(Decimal, ReadsTexts) {
  const std::pair<const char*, const char*> cases[] = {{"  -12.50e1", "-1.25E+2"},
                                                       {"\t+.25", "2.5E-1"},
                                                       {"7E-2", "7E-2"},
                                                       {"007.", "7E+0"},
                                                       {"3e", "3E+0"},
                                                       {"0.000", "0.0E+0"},
                                                       {"", "0.0E+0"},
                                                       {"-0e99999999999", "0.0E+0"},
                                                       {"1e2147483646", "1E+2147483646"},
                                                       {"1e-2147483649", "1E-2147483649"}};
  testing::internal::CaptureStderr();
  for (const auto& [text, expected] : cases) EXPECT_EQ(scientific(Number(text)), expected) << text;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Decimal, DoublesKeepFifteenDigits) {
  const std::pair<double, const char*> cases[] = {{0.1, "1E-1"},
                                                  {1.05, "1.05E+0"},
                                                  {-0.0, "0.0E+0"},
                                                  {1e-300, "1E-300"},
                                                  {-2.0 / 3, "-6.66666666666667E-1"}};
  Number r;
  for (const auto& [value, expected] : cases) {
    decimal_set_double(&r, value);
    EXPECT_EQ(scientific(r), expected);
  }
}

TEST(Decimal, TheLastOfManyDigitsDecidesTheNearestDouble) {
  const std::string halfway = "9007199254740993.";
  EXPECT_EQ(decimal_to_double(Number(halfway)), 9007199254740992.0);
  EXPECT_EQ(decimal_to_double(Number(halfway + std::string(2000, '0') + "1")), 9007199254740994.0);
  EXPECT_EQ(decimal_to_double(Number("-1e400")), -INFINITY);
}

TEST(Decimal, WritesTexts) {
  const struct {
    const char* number;
    int places;
    const char *scientific, *fixed, *grouped, *integer;
  } cases[] = {
      {"0", -1, "0.0E+0", "0.0", "0,0", "0"},
      {"0", 0, "0E+0", "0", "0", "0"},
      {"0", 2, "0.00E+0", "0.00", "0,00", "0"},
      {"1000", -1, "1E+3", "1000.0", "1'000,0", "1000"},
      {"-0.001", -1, "-1E-3", "-0.001", "-0,001", "0"},
      {"-0.004", 2, "-4.00E-3", "0.00", "0,00", "0"},
      {"-0.005", 2, "-5.00E-3", "-0.01", "-0,01", "0"},
      {"2.345", 2, "2.35E+0", "2.35", "2,35", "2"},
      {"-999999.5", 0, "-1E+6", "-1000000", "-1'000'000", "-999999"},
      {"123456.789", -1, "1.23456789E+5", "123456.789", "123'456,789", "123456"},
  };
  for (const auto& row : cases) {
    const Number number(row.number);
    char text[64];
    EXPECT_EQ(scientific(number, row.places), row.scientific);
    decimal_to_fixpt_string(text, row.places, number);
    EXPECT_STREQ(text, row.fixed);
    EXPECT_EQ(decimal_fixpt_length(row.places, number), std::string(row.fixed).size());
    decimal_to_integer_string(text, number);
    EXPECT_STREQ(text, row.integer);
    char* grouped = decimal_to_fixpt_string_alloc(row.places, number, ',', '\'', 3);
    EXPECT_STREQ(grouped, row.grouped);
    std::free(grouped);
  }
}

/// n ones.
Number ones(int64_t n) { return Number(std::string(n, '1')); }

constexpr int kMostDigits = static_cast<int>(kDecimalMostDigits);

// A zero divisor and a double that is no number have zero for their result; every other case is refused,
// so that a caller can tell its zero from a true one.
TEST(Decimal, BadInputsWarnAndGiveZero) {
  const Number zero, one("1"), three("3"), huge("9e2147483646"), tiny("1e-2147483640");
  const Number beyond("1e" + std::to_string(kMostDigits)), beyondTiny("1e-" + std::to_string(kMostDigits));
  const Number half = ones(kMostDigits / 2), halfAndOne = ones(kMostDigits / 2 + 1), longDivisor = ones(3000);
  const std::pair<std::function<bool(DecimalNumber)>, std::string> cases[] = {
      {[&](auto r) { return decimal_divide(r, 15, one, zero); }, "'decimal_divide', Divide by 0"},
      {[&](auto r) { return decimal_integer_divide(r, one, zero); }, "'dec_sdivide', Divide by 0"},
      {[&](auto r) { return decimal_reciprocal(r, 15, zero); }, "'decimal_reciprocal', Input = 0"},
      {[&](auto r) {
         decimal_set_double(r, NAN);
         return true;
       },
       "'decimal_set_double', Invalid double input (likely a NAN or +/- INF)"},
      {[&](auto r) { return decimal_set_string(r, "1.2.3"); },
       "'decimal_set_string', Non-digit char found in parse\nDecimal Warning: Text =\nDecimal Warning: "
       "1.2.3"},
      {[&](auto r) { return decimal_set_string(r, "1e99999999999999999999"); },
       "'decimal_set_string', Exponent out of range"},
      {[&](auto r) { return decimal_multiply(r, tiny, tiny); }, "'decimal_multiply', Exponent out of range"},
      {[&](auto r) { return decimal_add(r, huge, huge); }, "'decimal_add', Exponent out of range"},
      {[&](auto r) { return decimal_subtract(r, huge, tiny); }, "'decimal_subtract', Exponent out of range"},
      {[&](auto r) { return decimal_divide(r, 15, huge, tiny); }, "'decimal_divide', Exponent out of range"},
      // A result that would lay out more digits than the limit: a few bytes of text can ask for millions.
      {[&](auto r) { return decimal_add(r, beyond, one); }, "'decimal_add', Too many digits"},
      {[&](auto r) { return decimal_subtract(r, one, beyond); }, "'decimal_subtract', Too many digits"},
      {[&](auto r) { return decimal_add(r, beyondTiny, one); }, "'decimal_add', Too many digits"},
      {[&](auto r) { return decimal_multiply(r, half, halfAndOne); }, "'decimal_multiply', Too many digits"},
      {[&](auto r) { return decimal_divide(r, 15, beyond, three); }, "'decimal_divide', Too many digits"},
      {[&](auto r) { return decimal_integer_divide(r, beyond, three); }, "'dec_sdivide', Too many digits"},
      {[&](auto r) { return decimal_divide(r, 15, Number("1e100000"), longDivisor); },
       "'decimal_divide', Too many digits"},
      {[&](auto r) { return decimal_divide(r, kMostDigits, one, three); },
       "'decimal_divide', Too many digits"},
      {[&](auto r) { return decimal_reciprocal(r, kMostDigits, three); },
       "'decimal_reciprocal', Too many digits"},
  };
  for (const auto& [operation, warning] : cases) {
    Number r("5");
    testing::internal::CaptureStderr();
    const bool done = operation(&r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Decimal Warning: " + warning + "\n");
    const bool defined = warning.find("Divide by 0") != std::string::npos ||
                         warning.find("Input = 0") != std::string::npos ||
                         warning.find("NAN") != std::string::npos;
    EXPECT_EQ(done, defined) << warning;
    EXPECT_EQ(decimal_compare(r, zero), 0) << warning;
  }
}

TEST(Decimal, ResultsUpToTheLimitAreExact) {
  const std::string zeros(kMostDigits / 2 - 2, '0');
  const Number one("1"), three("3"), oneAndOne("1" + zeros + "1");
  const Number beyondOne("1e" + std::to_string(kMostDigits - 1));
  Number r;
  testing::internal::CaptureStderr();
  // 10^(L-1) + 1, 10^(L-1) - 1 and (10^(L/2-1) + 1)^2, of L, L-1 and L-1 digits, from factors of L/2 digits.
  EXPECT_TRUE(decimal_add(&r, beyondOne, one));
  EXPECT_EQ(decimal_compare(&r, Number("1" + std::string(kMostDigits - 2, '0') + "1")), 0);
  EXPECT_EQ(decimal_significant_digits(&r), kMostDigits);
  EXPECT_TRUE(decimal_subtract(&r, beyondOne, one));
  EXPECT_EQ(decimal_compare(&r, Number(std::string(kMostDigits - 1, '9'))), 0);
  EXPECT_TRUE(decimal_multiply(&r, oneAndOne, oneAndOne));
  EXPECT_EQ(decimal_compare(&r, Number("1" + zeros + "2" + zeros + "1")), 0);
  // A quotient of every digit allowed, from a divisor of one digit.
  EXPECT_TRUE(decimal_divide(&r, 15, Number("1e" + std::to_string(kMostDigits - 16)), three));
  EXPECT_EQ(decimal_compare(&r, Number(std::string(kMostDigits - 16, '3') + "." + std::string(16, '3'))), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Decimal, ParityAndInvalidRecords) {
  EXPECT_TRUE(decimal_is_even(Number("0")) && decimal_is_even(Number("30")) && decimal_is_odd(Number("-21")));
  Number released;
  released.id = DecimalRecord::kReleasedId;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(decimal_is_odd(Number("2.2")));
  decimal_free(&released);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Decimal Warning: 'decimal_is_even', Non-integer input\n"
            "Decimal Warning: 'decimal_free', Invalid DecimalNumber variable\n");
}

TEST(Decimal, MembersThatNothingCalls) {
  char text[64];
  EXPECT_STREQ(decimal_version_number(text), "1.0");
  EXPECT_EQ(std::string(decimal_version_banner(text)).rfind("Decimal Library Version 1.0", 0), 0u);
  EXPECT_EQ(decimal_set_default_precision(1), 2);
  EXPECT_EQ(decimal_set_default_precision(40), 40);
  EXPECT_EQ(decimal_default_precision(), 40);
  EXPECT_EQ(dec_int_width(), 4);
  const DecimalQuotient byHundred = dec_divide_by_100(9807);
  const DecimalQuotient byTen = dec_divide_by_10(57);
  EXPECT_EQ(byHundred.quotient, 98);
  EXPECT_EQ(byHundred.remainder, 7);
  EXPECT_EQ(byTen.quotient, 5);
  EXPECT_EQ(byTen.remainder, 7);
  dec_push_int(-3);
  dec_push_int(5);
  EXPECT_EQ(dec_pop_int(), 5);
  EXPECT_EQ(dec_pop_int(), -3);
}

TEST(Decimal, TransformSizesArePowersOfTwoFromFour) {
  const std::pair<int, int> cases[] = {{1, 4}, {4, 4}, {5, 8}, {262144, 262144}, {262145, 524288}};
  for (const auto& [bytes, size] : cases) EXPECT_EQ(dec_next_power_of_2(bytes), size) << bytes;
}

TEST(DecimalDeathTest, AFatalErrorEndsTheProcess) {
  EXPECT_EXIT(dec_next_power_of_2(INT32_MAX), testing::ExitedWithCode(100),
              "^Decimal Error: 'dec_next_power_of_2'");
}

TEST(Decimal, ReleasedStateIsMadeAgain) {
  const Number a("3." + std::string(120, '7'));
  Number before, after;
  decimal_reciprocal(&before, 300, a);
  dec_release_temporaries();
  dec_release_fast_multiply();
  dec_release_transform();
  dec_release_constants();
  dec_release_digit_tables();
  decimal_reciprocal(&after, 300, a);
  EXPECT_EQ(scientific(after), scientific(before));
}

TEST(Decimal, Estimates) {
  const std::tuple<void (*)(DecimalNumber, ConstDecimalNumber), const char*, const char*> cases[] = {
      {dec_estimate_inverse_sqrt, "16", "2.500000E-1"},
      {dec_estimate_inverse_cbrt, "8", "5.000050E-1"},
      {dec_estimate_log, "10", "2.302608E+0"},
      {dec_estimate_asin, "1", "1.570812E+0"},
      {dec_estimate_acos, "-1", "3.141624E+0"}};
  for (const auto& [estimate, argument, expected] : cases) {
    Number r;
    estimate(&r, Number(argument));
    EXPECT_EQ(scientific(r, 6), expected);
  }
}

}  // namespace
