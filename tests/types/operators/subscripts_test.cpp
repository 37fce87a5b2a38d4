#include <gtest/gtest.h>

#include "support/value_testing.h"
#include "types/values/ZEMnlm.h"

namespace orbel::test {
namespace {

TEST(Subscript, OnlyWritingOrReadingThroughAPointerInserts) {
  ZEMtype array = ZEMarray(), assoc = ZEMassoc();
  EXPECT_TRUE(READ_ONLY_ZEMtype(array)[7].isNil());
  EXPECT_TRUE(READ_ONLY_ZEMtype(assoc)["k"].isNil());
  EXPECT_EQ(describe(array) + describe(assoc), "array{}assoc{}");

  const ZEMtype toArray = ZEMtype::pointerTo(array), toAssoc = ZEMtype::pointerTo(assoc);
  toArray[7];
  array[2];
  toAssoc[ZEMtype("b")];
  assoc[ZEMstring("a")];
  EXPECT_EQ(describe(array) + describe(assoc), "array{2: nil, 7: nil}assoc{a: nil, b: nil}");
}

TEST(Subscript, IndexesAreZeroExtendedAndSelectSlotsOfAnAssoc) {
  ZEMtype array = ZEMarray(), minusOne = -1;
  array[ZEMtype::pointerTo(minusOne)] = 1;
  array[ZEMtype(-1L)] = 2;
  EXPECT_EQ(describe(array), "array{4294967295: int32 1, 18446744073709551615: int32 2}");
  EXPECT_SAME(array[-1], 1);

  ZEMtype assoc = ZEMassoc();
  assoc["a"] = 1;
  const ZEMtype copy = assoc;
  assoc[ZEMtype((1L << 32) + 210)] = 2;
  EXPECT_SAME(assoc["a"], 2);
  EXPECT_SAME(copy[210], 1);
}

TEST(Subscript, AMessageGivesItsArguments) {
  const ZEMtype message = ZEMnlm("$1 and $2", {1, "two"}, "id");
  EXPECT_SAME(message[1], "two");
  EXPECT_TRUE(message[2].isNil());
}

}  // namespace
}  // namespace orbel::test
