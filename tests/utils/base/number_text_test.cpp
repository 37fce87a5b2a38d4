#include "utils/base/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/stderr_of.h"
#include "utils/base/digit_tables.h"

namespace {

using orbel::test::stderrOf;

std::string doubleText(double value, int32_t precision, bool round = false) {
  char text[kDoubleTextSize];
  uint32_t length;
  doubleToFixedText(text, sizeof text, &length, precision, round, value);
  EXPECT_EQ(length, std::strlen(text));
  return text;
}

std::string scaledText(int64_t value, uint32_t precision, int32_t decimals) {
  char text[64];
  return scaledToFixedText(text, sizeof text, value, precision, nullptr, decimals);
}

template <typename T>
std::string standardText(T value) {
  char text[kIntegerTextSize];
  return {text, std::to_chars(text, std::end(text), value).ptr};
}

TEST(IntegerText, MatchesTheStandardLibraryAndReadsBack) {
  std::mt19937_64 random(1);
  std::vector<uint64_t> values{0, UINT64_MAX, uint64_t{1} << 63};
  for (const int64_t power : integerPowersOfTen) values.insert(values.end(), {power + 0ul, power - 1ul});
  for (int i = 0; i < 5000; ++i) values.push_back(random() >> i % 64);

  for (const uint64_t value : values) {
    char buffer[kIntegerTextSize];
    uint32_t length;
    ASSERT_EQ(uint64ToText(buffer, sizeof buffer, value, &length), standardText(value));
    for (const auto number : {static_cast<int64_t>(value), static_cast<int64_t>(0 - value)}) {
      const char* text = int64ToText(buffer, sizeof buffer, number, &length);
      ASSERT_EQ(text, standardText(number));
      ASSERT_EQ(text + length, buffer + sizeof buffer - 4);
      ASSERT_EQ(textToInt64(text, length), number);
    }
    const std::string narrow = standardText(static_cast<int32_t>(value));
    ASSERT_EQ(textToInt32(narrow.data(), narrow.size()), static_cast<int32_t>(value));
  }
}

TEST(IntegerText, PadsOnTheLeft) {
  char buffer[kIntegerTextSize];
  EXPECT_STREQ(uint64ToPaddedText(buffer, sizeof buffer, 7, 3, '0'), "007");
  EXPECT_STREQ(uint64ToPaddedText(buffer, sizeof buffer, 123, -1, '0'), "123");
  EXPECT_EQ(uint64ToPaddedText(buffer, sizeof buffer, 7, 1000, ' '), buffer);
}

TEST(NumberText, NoWriterPassesItsSize) {
  for (uint32_t size = 0; size < 32; ++size) {
    std::string buffer(64, '#');
    char* out = buffer.data() + 1;
    int64ToText(out, size, INT64_MIN);
    uint64ToPaddedText(out, size, 5, 40, '0');
    scaledToFixedText(out, size, -12345, 2, nullptr, 1000);
    doubleToFixedText(out, size, nullptr, 6, false, 1e300);
    formatDateTime({}, out, size, nullptr, kDatePart | kTimePart);
    EXPECT_EQ(buffer.front(), '#');
    EXPECT_EQ(buffer.find_first_not_of('#', 1 + size), std::string::npos) << size;
  }
}

TEST(FixedText, DoublesAreCutFromTheirShortestDigits) {
  struct Case {
    double value;
    int32_t precision;
    bool round;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{{1.5, -1, false, "1.5"},
                                                   {2.0, -1, false, "2"},
                                                   {2.0, -2, false, "2.0"},
                                                   {200, -1, false, "200"},
                                                   {2.5, 0, true, "3."},
                                                   {-2.5, 0, true, "-3."},
                                                   {2.01, 6, false, "2.010000"},
                                                   {2.0 / 3, -2, false, "0.666666"},
                                                   {9.9996, 3, true, "10.000"},
                                                   {0.0005, 3, true, "0.001"},
                                                   {0.00005, 3, true, "0.000"},
                                                   {-1e-7, -2, false, "0.0"},
                                                   {0, 0, false, "0."},
                                                   {1e23, -2, false, "100000000000000000000000.0"},
                                                   {5e-324, 2, true, "0.00"},
                                                   {NAN, 2, false, "nan"},
                                                   {INFINITY, 2, false, "inf"},
                                                   {-INFINITY, 2, false, "-inf"}}) {
    EXPECT_EQ(doubleText(c.value, c.precision, c.round), c.text);
  }
  EXPECT_EQ(std::stod(doubleText(std::numeric_limits<double>::lowest(), 10)),
            std::numeric_limits<double>::lowest());
}

TEST(FixedText, AnExcessivePrecisionIsReportedAndKeepsTheValue) {
  EXPECT_EQ(stderrOf([] { EXPECT_EQ(scaledText(12345678901, 11, kAllDecimals), "0.12"); }),
            "crazy precision: 11 val=12345678901\n");
  EXPECT_EQ(stderrOf([] { EXPECT_EQ(doubleText(1.259, 12), "1.25"); }), "crazy precision: 12 val=125\n");
}

TEST(NumberParsing, EveryByteOfARunIsAPosition) {
  for (const auto& [text, value] :
       std::initializer_list<std::pair<std::string, int64_t>>{{"  -42", -42},
                                                              {"42 ", 420},
                                                              {"+7", 7},
                                                              {"12x", 120},
                                                              {"-", 0},
                                                              {"abc", 0},
                                                              {std::string(21, '1'), 0}}) {
    EXPECT_EQ(textToInt64(text.data(), text.size()), value) << text;
  }
  EXPECT_EQ(textToInt32("11111111111", 11), 0);
  EXPECT_EQ(textToInt32(nullptr, 0), 0);
}

TEST(NumberParsing, ScaledNumbers) {
  EXPECT_EQ(textToScaled("12.345", 0, kAllDecimals), (ScaledNumber{12345, 3}));
  EXPECT_EQ(textToScaled("12.345", 0, 2), (ScaledNumber{1234, 2}));
  EXPECT_EQ(textToScaled("12.345", 4, 3), (ScaledNumber{12300, 3}));
  EXPECT_EQ(textToScaled("-0.5", 0, 2), (ScaledNumber{-50, 2}));
  EXPECT_EQ(textToScaled("+.5", 0, 1), (ScaledNumber{5, 1}));
  EXPECT_EQ(textToScaled("7", 0, kAllDecimals), (ScaledNumber{7, 0}));
  EXPECT_EQ(textToScaled("7", 0, 20), (ScaledNumber{7'000'000'000'000'000, 15}));
  EXPECT_EQ(textToScaled("123456789012.123456789012", 0, kAllDecimals),
            (ScaledNumber{1234567890121234567, 7}));
}

TEST(NumberParsing, DoublesMatchTheCLibrary) {
  for (const char* text : {"1.5e3", "2.5E-1", "1e-10", "3e12", "1.2345678901e0", "0.3", "-17.25", "4e", "e5",
                           "6.02e+23", "1e400", "-1e400", "1e-400", "0e999"}) {
    EXPECT_EQ(doubleFromText(text, 0), std::strtod(text, nullptr)) << text;
  }
}

TEST(DateTimeText, PartsAndSeparators) {
  const std::time_t seconds = 1595710970;
  DateTime time{*std::gmtime(&seconds), 1234};
  char text[kDateTimeTextSize];
  EXPECT_STREQ(formatDateTime(time, text, sizeof text, nullptr, 3), "2020/07/25 21:02:50.000001234");
  EXPECT_STREQ(formatDateTime(time, text, sizeof text, nullptr, kDatePart), "2020/07/25");
  EXPECT_STREQ(formatDateTime(time, text, sizeof text, nullptr, kTimePart), "21:02:50.000001234");
  EXPECT_STREQ(formatDateTime(time, text, sizeof text, nullptr, 3, "\0\0\0"), "20200725210250000001234");
  time.fields.tm_year = INT32_MAX;
  EXPECT_EQ(std::strlen(formatDateTime(time, text, sizeof text, nullptr, kDatePart)), 10u);
}

}  // namespace
