#include "types/operators/comparison.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/stderr_of.h"
#include "support/value_testing.h"

namespace orbel::test {
namespace {

using u16 = uint16_t;
using u8 = uint8_t;

/// The relations that hold.
std::string relations(const ZEMtype& a, const ZEMtype& b) {
  return std::string(a == b ? " ==" : "") + (a != b ? " !=" : "") + (a < b ? " <" : "") +
         (a <= b ? " <=" : "") + (a > b ? " >" : "") + (a >= b ? " >=" : "");
}

constexpr const char* kLess = " != < <=";
constexpr const char* kEqual = " == <= >=";
constexpr const char* kGreater = " != > >=";
constexpr const char* kUnordered = " !=";

TEST(Comparison, WorkedExamples) {
  const std::tuple<ZEMtype, const char*, ZEMtype> cases[] = {
      {-1, kEqual, UINT32_MAX},
      {-1, kGreater, 0U},
      {-1, kGreater, 5UL},
      {UINT32_MAX, kGreater, -1L},
      {-1L, kEqual, UINT32_MAX},
      {1L << 32, kLess, 1U},
      {65537, kEqual, u16{1}},
      {u16{1}, kLess, 65537},
      {u16{1}, kGreater, -1},
      {257L, kEqual, u8{1}},
      {257UL, kGreater, u8{1}},
      {16777217, kEqual, 16777216.0F},
      {1.9, kEqual, 1U},
      {2.9F, kEqual, 2L},
      {2.9, kLess, 3L},
      {-1.0F, kLess, 0UL},
      {1e19, kEqual, 10'000'000'000'000'000'000UL},
      {1e30F, kLess, 0L},
      {NAN, kUnordered, 0U},
      {NAN, kUnordered, 0L},
      {double{NAN}, kUnordered, double{NAN}},
      {NAN, kUnordered, fixed("0")},
      {fixed("0"), kUnordered, NAN},
      {fixed("2.5"), kGreater, 2},
      {fixed("2.5"), kLess, 3},
      {3, kEqual, fixed("2.5")},
      {u8{1}, kEqual, fixed("257")},
      {fixed("-1"), kEqual, UINT32_MAX},
      {fixed("-1"), kEqual, UINT64_MAX},
      {fixed("0.25"), kEqual, 0.25F},
      {fixed("1.50"), kEqual, fixed("1.5")},
      {"ab", kLess, "abc"},
      {"b", kGreater, "ab"},
      {"", kEqual, ZEMstring()},
  };
  for (const auto& [left, expected, right] : cases) {
    EXPECT_EQ(relations(left, right), expected) << describe(left) << " with " << describe(right);
  }
}

TEST(Comparison, EqualityTakesEveryPairWithoutAReport) {
  const auto samples = [] {
    ZEMassoc assoc;
    assoc["a"] = 0;
    return std::vector<ZEMtype>{{}, 0, "", ZEMarray(), ZEMassoc(), ZEMset(), ZEMarray::of({0}), assoc};
  };
  const std::vector<ZEMtype> lefts = samples(), rights = samples();
  ZEMtype any;
  any.type = ZEM_ANY;
  EXPECT_EQ(stderrOf([&] {
              for (size_t i = 0; i < lefts.size(); ++i) {
                for (size_t j = 0; j < rights.size(); ++j) {
                  EXPECT_EQ(lefts[i] == rights[j], i == j) << i << ' ' << j;
                  EXPECT_EQ(lefts[i] != rights[j], i != j) << i << ' ' << j;
                }
              }
              EXPECT_FALSE(any == any);
            }),
            "");
}

TEST(Comparison, FollowsPointersAndComparesWithText) {
  ZEMtype text = std::string_view("ab\0c", 4);
  ZEMtype near = ZEMtype::pointerTo(text);
  const ZEMtype far = ZEMtype::pointerTo(near);
  EXPECT_EQ(relations(far, near), kEqual);
  EXPECT_TRUE(far == "ab");
  EXPECT_TRUE(far != ZEMstring("ab"));
  EXPECT_TRUE(ZEMstring("ab") < far);
  EXPECT_TRUE(ZEMtype() != "");
}

}  // namespace
}  // namespace orbel::test
