#include "types/operators/arithmetic.h"

#include <gmock/gmock.h>

#include <cmath>

#include "support/stderr_of.h"
#include "support/value_testing.h"

namespace orbel::test {
namespace {

using enum Operation;
using u16 = uint16_t;
using u8 = uint8_t;

constexpr uint64_t kTopBit = uint64_t{1} << 63;

struct Example {
  ZEMtype left;
  Operation operation;
  ZEMtype right;
  ZEMtype result;
};

std::ostream& operator<<(std::ostream& out, const Example& example) {
  return out << describe(example.left) << ' ' << "+-*/%&|^"[static_cast<int>(example.operation)] << ' '
             << describe(example.right);
}

TEST(Arithmetic, BinaryExamples) {
  const Example examples[] = {
      {INT32_MAX, Add, 1, INT32_MIN},
      {65536, Multiply, 65536, 0},
      {(1L << 32) + 5, Add, 1U, 6U},
      {(1L << 33) + 9, And, 255U, 9U},
      {-1, Add, u16{1}, 65536},
      {-7, Divide, u16{2}, 32764},
      {-1, Multiply, u16{65535}, -131071},
      {-1L, Xor, u8{1}, 254},
      {u16{0}, Subtract, u16{1}, UINT32_MAX},
      {u8{1}, Or, u16{256}, 257U},
      {u8{200}, Add, 100, 300},
      {7U, Subtract, 10L, -3L},
      {5UL, Add, -1, 4UL},
      {-7, Remainder, 2, -1},
      {-7, Remainder, 2U, 1U},
      {-7, Divide, 2L, -3L},
      {INT32_MIN, Divide, -1, INT32_MIN},
      {INT64_MIN, Remainder, -1, 0L},
      {2.75F, Add, 10L, 12L},
      {-7.0F, Divide, 2UL, -3L},
      {1.5F, Add, kTopBit, INT64_MIN + 1},
      {NAN, Add, 0L, INT64_MIN},
      {0.5F, Subtract, 1U, UINT32_MAX},
      {-7.9, Divide, 2U, 2147483644U},
      {3.7, Add, u16{1}, 4},
      {10.0, Subtract, 3UL, 7UL},
      {-1.0F, Divide, 0.0F, -INFINITY},
      {1, Subtract, 0.5F, 0.5F},
      {5, Add, fixed("2"), 7},
      {u16{65535}, Add, fixed("1"), 65536U},
      {fixed("1.5"), Multiply, 2, fixed("3")},
      {fixed("0"), Add, 3'000'000'000U, fixed("3000000000")},
      {fixed("0"), Add, UINT64_MAX, fixed("18446744073709551615")},
      {fixed("1"), Divide, fixed("8"), fixed("0.125")},
      {"ab", Add, "cd", "abcd"},
      {ZEMset::of({1}), Add, ZEMset::of({2}), ZEMset::of({1, ZEMset::of({2})})},
      {ZEMset::of({1, 2, 1}), Subtract, 1, ZEMset::of({2, 1})},
      {ZEMset::of({1}), Subtract, 3, ZEMset::of({1})},
  };
  for (const Example& example : examples) {
    const std::string leftBefore = describe(example.left);
    EXPECT_SAME(combine(example.operation, example.left, example.right), example.result) << example;
    EXPECT_EQ(describe(example.left), leftBefore);
  }
}

TEST(Arithmetic, CompoundExamples) {
  const Example examples[] = {
      {1, Add, (1L << 32) + 1, 2},
      {70000, Add, u16{1}, 70001},
      {5, Add, -7.7, -2},
      {100, Subtract, 7.5, 92},
      {1, Multiply, 1e10, INT32_MIN},
      {10UL, Subtract, 20.5F, UINT64_MAX - 9},
      {u8{255}, Add, 1, u8{0}},
      {u8{5}, Subtract, 7, u8{254}},
      {u16{65535}, Multiply, 2, u16{65534}},
      {u16{100}, Divide, -7, u16{0}},
      {u16{100}, Divide, -7L, u16{65522}},
      {-100, Divide, 7U, 613566742},
      {-100, Divide, u8{7}, -14},
      {-100L, Remainder, 7U, -2L},
      {INT64_MIN, Divide, -1, INT64_MIN},
      {-1L, And, UINT32_MAX, 4294967295L},
      {1L << 40, And, -1, 1L << 40},
      {0.0F, Subtract, UINT64_MAX - 255, 256.0F},
      {1.0, Add, kTopBit, 0x1p63},
      {0.5F, Add, 1L, 1.5F},
      {0.5, Add, u8{1}, 1.5},
      {5, Subtract, fixed("1.5"), 3},
      {fixed("1.5"), Add, fixed("2.25"), fixed("3.75")},
      {fixed("1.5"), Divide, 2, fixed("0.75")},
      {"ab", Add, "cd", "abcd"},
      {ZEMset::of({1}), Add, {}, ZEMset::of({1, {}})},
      {ZEMset::of({1}), Add, ZEMset::of({1}), ZEMset::of({1, ZEMset::of({1})})},
      {ZEMset::of({1}), Or, ZEMset::of({1, 2}), ZEMset::of({1, 1, 2})},
      {ZEMset::of({1}), Or, 2.5, ZEMset::of({1, 2.5})},
      {ZEMset::of({1, 2, 1}), Subtract, 1, ZEMset::of({2, 1})},
      {ZEMset::of({1, 2, 3, 2}), And, ZEMset::of({4, 2}), ZEMset::of({2, 2})},
      {ZEMset::of({1}), And, 2, ZEMset::of({1})},
  };
  for (const Example& example : examples) {
    const std::string sharerBefore = describe(example.left);
    ZEMtype variable = example.left;
    ZEMtype pointer = ZEMtype::pointerTo(variable);
    combineInto(example.operation, pointer, example.right);
    EXPECT_SAME(variable, example.result) << example;
    EXPECT_EQ(describe(example.left), sharerBefore);
  }
}

TEST(Arithmetic, APlainLeftOperandGivesItsOwnType) {
  EXPECT_SAME(5 + ZEMtype((1L << 32) + 1), 6);
  EXPECT_SAME(-7 / ZEMtype(2U), 2147483644);
  EXPECT_SAME(u8{200} + ZEMtype(u8{100}), u8{44});
  EXPECT_SAME((UINT64_MAX - 7) / ZEMtype(2), kTopBit - 4);
  EXPECT_SAME(2.5F + ZEMtype(10L), 12.0F);
  EXPECT_SAME(2.5 - ZEMtype(3U), 4294967295.0);
  EXPECT_SAME(u16{5} * ZEMtype(fixed("3")), u16{15});
}

TEST(Arithmetic, WherePlainOperandsDifferFromValues) {
  EXPECT_SAME(ZEMtype(u8{1}) - u16{2}, -1);
  EXPECT_SAME(ZEMtype(u8{1}) - ZEMtype(u16{2}), UINT32_MAX);

  u16 variable = 100;
  EXPECT_EQ(variable /= ZEMtype(-7), 65522);
  EXPECT_EQ(variable += ZEMtype(0x1p32 + 1), 0);
}

TEST(Arithmetic, AZeroIntegerDivisorIsReportedAndLeavesTheLeftOperand) {
  runtimeInitialized = 1;
  const std::tuple<ZEMtype, ZEMtype, bool> cases[] = {{7, 0, true},
                                                      {7L, 0L, true},
                                                      {u8{7}, 0UL, true},
                                                      {7, fixed("0.4"), true},
                                                      {u8{7}, fixed("256"), true},
                                                      {7, 0.0, false},
                                                      {7, 1L << 32, false},
                                                      {7.0, u8{0}, false},
                                                      {7, fixed("1.5"), false}};
  for (const auto& [left, right, zero] : cases) {
    EXPECT_EQ(hasZeroIntegerDivisor(left, right), zero) << describe(left) << " by " << describe(right);
    ZEMtype variable = left;
    const std::string output = stderrOf([&variable, &divisor = right] { variable /= divisor; });
    EXPECT_EQ(output.ends_with("operator /=: integer division by zero\n"), zero) << output;
    EXPECT_EQ(describe(variable) == describe(left), zero);
  }
  EXPECT_THAT(stderrOf([] { EXPECT_SAME(ZEMtype(7L) % ZEMtype(0U), 7L); }),
              testing::EndsWith("operator %: integer division by zero\n"));
  runtimeInitialized = 0;
}

}  // namespace
}  // namespace orbel::test
