#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "types/values/ZEMfixed.h"

namespace {

template <class T>
ZEMfixed fixed(T value) {
  return ZEMfixed(new ZEMfixedStorage(value));
}

TEST(Fixed, QuotientsAreTruncated) {
  const struct {
    const char *a, *b, *quotient;
  } cases[] = {{"2", "3", "0.6666666666666666"},
               {"10", "3", "3.3333333333333333"},
               {"4", "3", "1.3333333333333333"},
               {"3.1", "3", "1.033333333333333"},
               {"-10", "4", "-2.5"},
               {"1e30", "1e30", "1.0"}};
  for (const auto& [a, b, quotient] : cases) EXPECT_EQ((fixed(a) / fixed(b))->fullText(), quotient);
}

TEST(Fixed, ArithmeticLeavesSharedStoragesAlone) {
  const ZEMfixed original = fixed(0.1);
  ZEMfixed sum = original;
  sum += sum;
  sum -= 0.05;
  sum *= fixed(int32_t{-2});
  EXPECT_EQ(sum->fullText(), "-0.3");
  EXPECT_EQ(original->fullText(), "0.1");
  EXPECT_EQ(original->referenceCount(), 1);
  EXPECT_TRUE(*sum < *original);
  EXPECT_TRUE(*ZEMfixed(sum->deepCopy()) == *fixed("-0.30"));
}

TEST(Fixed, IntegersRoundThenSaturateThenKeepTheLowBits) {
  EXPECT_EQ(fixed("-2.5").toInt32(), -3);
  EXPECT_EQ(fixed("2147483648").toInt32(), INT32_MIN);
  EXPECT_EQ(fixed("1E20").toInt32(), -1);
  EXPECT_EQ(fixed("9223372036854775807.5").toUInt64(), uint64_t{INT64_MAX});
  EXPECT_EQ(fixed(INT64_MIN).toInt64(), INT64_MIN);
  EXPECT_EQ(fixed(-1).toUInt64(), UINT64_MAX);
  EXPECT_EQ(fixed(-1).toUInt8(), 255);
}

TEST(Fixed, LongNumbersAreShortenedOnlyWhereTheyMustFit) {
  const ZEMfixed huge = fixed(1e308);
  char text[256];
  EXPECT_EQ(huge.toDouble(), 1e308);
  EXPECT_EQ(huge->fullText(), "1" + std::string(308, '0') + ".0");
  EXPECT_STREQ(huge->toText(text, sizeof text), "1E+308");
  EXPECT_STREQ(huge->toText(text, 6), "");
  EXPECT_STREQ(fixed("-1234.5678")->toText(text, 11), "-1234.5678");
  EXPECT_STREQ(fixed("-1234.5678")->toText(text, 10), "-1.235E+3");
  EXPECT_EQ(fixed(std::string(400, '3').c_str())->toString(), "3." + std::string(248, '3') + "E+399");
  EXPECT_STREQ(ZEMfixed()->toString(), "0.0E+0");
}

TEST(Fixed, ThreadsComputeOnSharedValues) {
  const ZEMfixed a = fixed(("-7." + std::string(200, '1')).c_str());
  const ZEMfixed b = fixed(("3." + std::string(150, '2')).c_str());
  std::vector<std::jthread> threads;
  for (int32_t id = 1; id <= 4; ++id) {
    threads.emplace_back([&, id] {
      for (int round = 0; round < 200; ++round) {
        const ZEMfixed scale = (a + b) * (a - b) + b * b;
        ASSERT_EQ((scale * fixed(id) / (a * a))->toString(), std::to_string(id) + "E+0");
      }
    });
  }
}

}  // namespace
