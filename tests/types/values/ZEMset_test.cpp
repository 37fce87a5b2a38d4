#include "types/values/ZEMset.h"

#include <gtest/gtest.h>

#include "support/value_testing.h"

namespace orbel::test {
namespace {

TEST(Set, TheCursorBelongsToOneValueAndOnlyAChangeRestartsIt) {
  ZEMtype set = ZEMset::of({1, 2});
  EXPECT_SAME(*set.value.set->next(), 1);

  ZEMtype copy = set;
  EXPECT_SAME(*copy.value.set->next(), 1);
  copy |= set;
  EXPECT_SAME(*copy.value.set->next(), 1);

  EXPECT_SAME(*set.value.set->next(), 2);
  EXPECT_EQ(set.value.set->next(), nullptr);
  EXPECT_EQ(set.value.set->next(), nullptr);
  set.value.set->first();
  EXPECT_SAME(*set.value.set->next(), 1);
}

TEST(Set, ChangedByItselfItUsesTheMembersAtTheStart) {
  ZEMtype set = ZEMset::of({1});
  set |= set;
  EXPECT_SAME(set, ZEMset::of({1, 1}));
  set += ZEMtype::pointerTo(set);
  EXPECT_SAME(set, ZEMset::of({1, 1, ZEMset::of({1, 1})}));
  set.asSet()->addAll(set).retainAll(set);
  EXPECT_EQ(set.asSet().size(), 6U);
}

TEST(Set, ComparesByPositionAndCountsItsShortCuts) {
  const ZEMset set = ZEMset::of({1, 2});
  const CounterRise shortCuts("totalSetFastCompares");
  EXPECT_TRUE(set->equals(ZEMset::of({1.0, 2})));
  EXPECT_TRUE(set->differs(ZEMset::of({2, 1})));
  EXPECT_TRUE(set->differs(1));
  EXPECT_EQ(shortCuts(), 0U);
  EXPECT_TRUE(ZEMset()->equals(ZEMset()));
  EXPECT_TRUE(set->differs(ZEMset()));
  EXPECT_EQ(shortCuts(), 2U);
}

TEST(Set, MembersStandOnTheLeftOfTheComparison) {
  EXPECT_TRUE(ZEMset::of({65537})->contains(uint16_t{1}));
  EXPECT_FALSE(ZEMset::of({uint16_t{1}})->contains(65537));
}

}  // namespace
}  // namespace orbel::test
