#include "types/operators/bad_type.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>

#include "support/stderr_of.h"
#include "support/value_testing.h"
#include "utils/logging/log.h"

namespace orbel::test {
namespace {

/// The part of the one report that follows "ZEMbadType: operator ".
template <class Action>
std::string reportOf(Action action) {
  constexpr std::string_view kPrefix = "ZEMbadType: operator ";
  const std::string output = stderrOf(action);
  EXPECT_THAT(output, testing::MatchesRegex("[^\n]*ZEMtype_operators[^\n]*ERROR[^\n]*\n"));
  const size_t start = output.find(kPrefix) + kPrefix.size();
  return output.substr(start, output.size() - start - 1);
}

TEST(BadPair, BeforeBootItIsLoggedOnceAndLeavesTheLeftOperand) {
  ZEMtype text = "ab", five = 5, set = ZEMset(), any;
  any.type = ZEM_ANY;
  uint8_t variable = 1;

  EXPECT_EQ(reportOf([&] { EXPECT_FALSE(five < text); }), "< between types int32 and string");
  EXPECT_EQ(reportOf([&] { EXPECT_FALSE(ZEMtype() >= ZEMtype()); }), ">= between types nil and nil");
  EXPECT_EQ(reportOf([&] { EXPECT_FALSE(fixed("1") > text); }), "> between types ZEMfixed and string");
  EXPECT_EQ(reportOf([&] { EXPECT_SAME(ZEMtype::pointerTo(text) * 2, "ab"); }),
            "* between types string and int32_t");
  EXPECT_EQ(reportOf([&] { EXPECT_SAME(five % ZEMtype(fixed("2")), 5); }), "% between types int32 and fixed");
  EXPECT_EQ(reportOf([&] { EXPECT_SAME(set | set, ZEMset()); }), "| between types set and set");
  EXPECT_EQ(reportOf([&] { EXPECT_EQ(7L + text, 7); }), "+ between types int64_t and string");
  EXPECT_EQ(reportOf([&] { EXPECT_SAME(set += any, ZEMset()); }), "+= between types set and any");
  EXPECT_EQ(reportOf([&] { EXPECT_SAME(five -= ZEMset(), 5); }), "-= between types int32 and ZEMset");
  EXPECT_EQ(reportOf([&] { EXPECT_EQ(variable &= ZEMtype(1.0), 1); }), "&= between types uint8_t and double");
  EXPECT_EQ(reportOf([&] { ZEMbadType("+", 21U, 9U); }), "+ between types  and UNKNOWN_TYPE(9)");
}

TEST(BadPair, ABadSubscriptGivesTheContainer) {
  ZEMtype five = 5, array = ZEMarray();
  const ZEMtype &readFive = five, &readArray = array, pointer = ZEMtype::pointerTo(array);

  EXPECT_EQ(reportOf([&] { EXPECT_EQ(&five[0], &five); }), "wr[uint64] between types int32 and uint64_t");
  EXPECT_EQ(reportOf([&] { EXPECT_EQ(&readFive[0], &five); }), "ro[uint64] between types int32 and uint64_t");
  EXPECT_EQ(reportOf([&] { EXPECT_EQ(&readArray["k"], &array); }),
            "ro[ZEMstring] between types array and ZEMstring");
  EXPECT_EQ(reportOf([&] { EXPECT_EQ(&pointer["k"], &array); }),
            "wr[ZEMstring] between types array and ZEMstring");
  EXPECT_EQ(reportOf([&] { EXPECT_EQ(&readArray[ZEMtype(1.0F)], &array); }),
            "ro[ZEMtype] between types array and float");
  EXPECT_EQ(reportOf([&] { EXPECT_EQ(&pointer[ZEMtype(uint16_t{1})], &array); }),
            "wr[ZEMtype] between types array and uint16");
  EXPECT_EQ(reportOf([&] { EXPECT_EQ(&pointer[ZEMtype("k")], &array); }),
            "wr[ZEMtype] between types array and string");
}

/// The exception that ends language code in which the action runs; empty when nothing ends it.
template <class Action>
std::string failureOf(Action action) {
  std::string name;
  testing::internal::CaptureStderr();
  try {
    const LanguageCode marked;
    action();
  } catch (const ThreadFailure& failure) {
    name = failure.exceptionName();
  }
  testing::internal::GetCapturedStderr();
  return name;
}

TEST(RefusedFixed, EndsLanguageCodeWithNoMemoryAndElsewhereGivesZero) {
  const ZEMtype far = fixed("1E+100000000"), huge = fixed("1E+2000000000"), one = 1;
  ZEMtype grown = far;
  const std::string output = stderrOf([&] { EXPECT_TRUE((far + one).asFixed()->isZero()); });
  EXPECT_THAT(output, testing::StartsWith("Decimal Warning: 'decimal_add', Too many digits\n"));
  EXPECT_THAT(output, testing::HasSubstr("ERROR operator +: the decimal arithmetic refused the fixed-point"));

  EXPECT_EQ(failureOf([&] { far + one; }), "noMemory");
  EXPECT_EQ(failureOf([&] { huge* huge; }), "noMemory");
  EXPECT_EQ(failureOf([&] { one - huge / fixed("1E-2000000000"); }), "noMemory");
  EXPECT_EQ(failureOf([&] { grown += 1; }), "noMemory");
  EXPECT_EQ(failureOf([&] { grown -= fixed("1E-100000000"); }), "noMemory");
  EXPECT_EQ(failureOf([&] { (void)(far + one < far + 3); }), "noMemory");
  EXPECT_EQ(grown, far);
  // Within the limits nothing is refused.
  EXPECT_EQ(failureOf([&] { EXPECT_EQ(huge * fixed("1E-2000000000") - one, 0); }), "");
}

void addToNilAfterBoot() {
  runtimeInitialized = 1;
  ZEMtype() + 1;
}

TEST(BadPairDeathTest, AfterBootTheRecordIsWrittenAndTheProcessAborts) {
  constexpr const char* kReport = "ZEMbadType: operator \\+ between types nil and int32_t\n";
  // In this style the child is started anew, and so reads the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(addToNilAfterBoot(), testing::KilledBySignal(SIGABRT), kReport);
  setenv("USE_STDERR_THREAD", "1", 1);
  EXPECT_EXIT(addToNilAfterBoot(), testing::KilledBySignal(SIGABRT), kReport);
  unsetenv("USE_STDERR_THREAD");
}

TEST(BadPairDeathTest, MaskingTheRecordDoesNotPreventTheAbort) {
  EXPECT_EXIT((app_logMask.set(0), addToNilAfterBoot()), testing::KilledBySignal(SIGABRT),
              testing::IsEmpty());
}

}  // namespace
}  // namespace orbel::test
