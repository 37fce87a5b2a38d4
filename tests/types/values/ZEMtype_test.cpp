#include "types/values/ZEMtype.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/value_testing.h"

namespace orbel::test {
namespace {

TEST(Value, DefaultsOfEveryKind) {
  const std::pair<int32_t, const char*> defaults[] = {
      {0, "nil"},     {1, "int32 0"}, {2, "int64 0"},   {3, "float 0"},   {4, "double 0"},  {5, "nil"},
      {6, "string "}, {7, "array{}"}, {8, "assoc{}"},   {10, "set{}"},    {11, "nil"},      {12, "fixed 0.0"},
      {13, "nil"},    {14, "nil"},    {17, "uint32 0"}, {18, "uint64 0"}, {19, "uint16 0"}, {20, "uint8 0"}};
  for (const auto& [tag, expected] : defaults) {
    ZEMtype value = "to be released";
    value.initializeAsType(tag);
    EXPECT_EQ(describe(value), expected);
  }
}

TEST(ValueDeathTest, TagsThatNameNoTypeEndTheProcess) {
  for (const int32_t tag : {-1, 9, 15, 21, 33}) {
    EXPECT_DEATH(ZEMtype().initializeAsType(tag), "inititializeAsType:  illegal type=" + std::to_string(tag) +
                                                      "\nbad type operation breakpoint");
  }
  ZEMtype any;
  any.type = ZEM_ANY;
  EXPECT_DEATH(ZEMtype() = any, "ZEMtype::operator= UNKNOWN TYPE: 14\nbad type operation breakpoint");
}

TEST(Value, AssignmentSharesAndReleaseLeavesAZeroPayload) {
  const ZEMtype original = "text";
  ZEMtype copy;
  copy = original;
  EXPECT_EQ(original.asString()->referenceCount(), 2);

  ZEMtype adopter = 5;
  adopter.adoptValue(new ZEMtype(std::move(copy)));
  EXPECT_EQ(original.asString()->referenceCount(), 2);

  adopter.releaseValue();
  EXPECT_EQ(original.asString()->referenceCount(), 1);
  EXPECT_EQ(adopter.value.ui64, 0U);
}

TEST(Value, AssignmentGoesThroughPointersOnBothSides) {
  ZEMtype end = 1;
  ZEMtype near = ZEMtype::pointerTo(end);
  ZEMtype far = ZEMtype::pointerTo(near);

  EXPECT_EQ(&(far = ZEMtype(2.5)), &end);
  ZEMtype copy;
  copy = far;
  EXPECT_SAME(copy, 2.5);
  copy = ZEMtype::pointerTo(far);
  EXPECT_SAME(copy, 2.5);

  far = ZEMstring("kept");
  end = far;
  far = end;
  EXPECT_SAME(end, "kept");
  EXPECT_TRUE(far.isPointer());

  far = "replaces the pointer";
  EXPECT_TRUE(far.isString());
  EXPECT_SAME(end, "kept");
}

TEST(Value, AContainerAndItsOwnElementCanBeAssignedToEachOther) {
  ZEMtype a = ZEMarray::of({ZEMarray::of({"inner"})});
  a = a[0];
  EXPECT_EQ(describe(a), "array{0: string inner}");
  a[0] = a;
  EXPECT_EQ(describe(a), "array{0: array{0: string inner}}");

  // A compound assignment stores the old container too, so that none comes to hold its own storage.
  ZEMtype b = ZEMarray::of({ZEMset()}), c = b;
  b[0] += b;
  c[0] |= c;
  for (const ZEMtype* changed : {&b, &c}) {
    EXPECT_EQ(changed->asArray()->referenceCount(), 1);
    EXPECT_SAME(*changed, ZEMarray::of({ZEMset::of({ZEMarray::of({ZEMset()})})}));
  }
}

TEST(Value, ChangingACopyCopiesEachChangedLevelOnce) {
  ZEMtype original = ZEMassoc();
  original["changed"] = ZEMarray::of({ZEMset::of({1})});
  original["untouched"] = ZEMarray::of({2});
  const std::string before = describe(original);
  const CounterRise assocs("totalAssocDeepCopies"), arrays("totalArrayDeepCopies"),
      sets("totalSetDeepCopies");

  ZEMtype copy = original;
  copy["changed"][0] += 2;
  copy["changed"][0] += 3;

  EXPECT_EQ(describe(original), before);
  EXPECT_SAME(copy["changed"][0], ZEMset::of({1, 2, 3}));
  EXPECT_EQ(copy["untouched"].asArray()->referenceCount(), 2);
  EXPECT_EQ(std::tuple(assocs(), arrays(), sets()), std::tuple(1U, 1U, 1U));
}

TEST(Value, ThreadsCopyAndChangeOneSharedStorage) {
  for (int round = 0; round < 200; ++round) {
    const ZEMtype witness = "held by every copy";
    {
      std::vector<std::jthread> threads;
      const ZEMtype shared = ZEMarray::of({witness, 0});
      for (int i = 0; i < 4; ++i) threads.emplace_back([mine = shared, i]() mutable { mine[1] = i; });
    }
    ASSERT_EQ(witness.asString()->referenceCount(), 1);
  }
}

TEST(Value, AVeryLongChainIsReleasedWithoutExhaustingTheStack) {
  const ZEMtype last = "last";
  ZEMtype chain = last;
  for (int i = 0; i < 300'000; ++i) chain = ZEMarray::of({chain});
  chain.releaseValue();
  EXPECT_EQ(last.asString()->referenceCount(), 1);
}

TEST(Value, NilAndEveryZeroAreFalse) {
  for (const ZEMtype& value : {ZEMtype(), {0}, {0L}, {uint8_t{0}}, {-0.0F}, {0.0}, {fixed("0")}}) {
    EXPECT_FALSE(value.isTrue()) << describe(value);
  }
  for (const ZEMtype& value : {ZEMtype(-1), {1L << 32}, {1.0}, {1e-300}, {fixed("0.1")}, {""}, {ZEMset()}}) {
    EXPECT_TRUE(value.isTrue()) << describe(value);
  }
  ZEMtype zero = 0;
  EXPECT_FALSE(ZEMtype::pointerTo(zero).isTrue());
}

TEST(Value, SignaturesPackEightTags) {
  const struct {
    std::vector<uint32_t> tags;
    uint32_t signature, mask;
  } cases[] = {{{}, 0xFFFFFFFF, 0},
               {{1, 6, 14}, 0x16EFFFFF, 0xFF000000},
               {{17, 20}, 0x14FFFFFF, 0xFF000000},
               {{1, 2, 3, 4, 5, 6, 7, 8, 10, 11}, 0x12345678, 0xFFFFFFFF}};
  for (const auto& [tags, signature, expectedMask] : cases) {
    uint32_t mask = 1;
    EXPECT_EQ(packSignature(static_cast<int32_t>(tags.size()), tags.data(), &mask), signature);
    EXPECT_EQ(mask, expectedMask);
  }
  EXPECT_EQ(packSignature(-1, nullptr, nullptr), 0xFFFFFFFF);
}

}  // namespace
}  // namespace orbel::test
