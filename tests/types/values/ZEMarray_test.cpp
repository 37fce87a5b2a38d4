#include "types/values/ZEMarray.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "support/value_testing.h"

namespace orbel::test {
namespace {

/// Where each element should be, by index.
using Addresses = std::map<uint64_t, const ZEMtype*>;

void expectElements(const ZEMarrayStorage& array, const Addresses& expected, uint64_t probe) {
  Addresses walked;
  for (const auto& [index, value] : array) {
    ASSERT_TRUE(walked.empty() || walked.rbegin()->first < index);
    ASSERT_EQ(value.asString().view(), std::to_string(index));
    walked[index] = &value;
  }
  ASSERT_EQ(walked, expected);
  ASSERT_EQ(array.size(), expected.size());
  ASSERT_EQ(array.elementExists(probe), expected.contains(probe));

  const auto above = expected.upper_bound(probe);
  ASSERT_EQ(array.nextIndex(probe), above != expected.end() ? above->first : 0);
  const auto notBelow = probe == 0 ? expected.end() : expected.lower_bound(probe);
  ASSERT_EQ(array.previousIndex(probe), notBelow != expected.begin() ? std::prev(notBelow)->first : 0);
}

TEST(Array, BehavesAsAnOrderedMapWhoseElementsNeverMove) {
  std::mt19937 random(1);
  for (uint64_t round = 0; round < 80; ++round) {
    ZEMarrayStorage array;
    Addresses model;
    const auto write = [&](uint64_t index) {
      ZEMtype& cell = array.elementForWrite(index);
      EXPECT_EQ(cell.isNil(), model.emplace(index, &cell).second);
      cell = std::to_string(index);
    };
    for (uint64_t index = 0; index < round; ++index) write(index);
    for (int step = 0; step < 100; ++step) {
      const uint64_t choices[] = {random() % 90, model.size(), model.size() - 1, uint64_t{1} << 63};
      const uint64_t index = choices[random() % std::size(choices)];
      if (random() % 3 == 0) {
        ASSERT_EQ(array.removeElement(index), model.erase(index) == 1);
      } else {
        write(index);
      }
      ASSERT_NO_FATAL_FAILURE(expectElements(array, model, random() % 90));
    }
  }
}

TEST(Array, KeepsALongRunAcrossBlocks) {
  ZEMarray array;
  for (int32_t i = 0; i < 70'000; ++i) array.append(i);
  for (int32_t i = 0; i < 70'000; ++i) ASSERT_EQ(array->elementForRead(i).value.i, i);
}

TEST(Array, EqualityNeedsTheSameIndexesAndCountsItsShortCuts) {
  const ZEMarray filledUpward = ZEMarray::of({1, "b"});
  ZEMarray filledDownward, shifted;
  filledDownward[1] = shifted[2] = ZEMtype("b");
  filledDownward[0] = shifted[0] = 1.0;

  const CounterRise shortCuts("totalArrayFastCompares");
  EXPECT_TRUE(filledUpward->equals(*filledDownward));
  EXPECT_TRUE(filledUpward->differs(*shifted));
  EXPECT_TRUE(filledUpward->differs(*ZEMarray::of({1, "c"})));
  EXPECT_TRUE(filledUpward->equals(*filledUpward));
  EXPECT_EQ(shortCuts(), 0U);
  EXPECT_TRUE(ZEMarray()->equals(*ZEMarray()));
  EXPECT_TRUE(filledUpward->differs(*ZEMarray::of({1})));
  EXPECT_EQ(shortCuts(), 2U);
}

}  // namespace
}  // namespace orbel::test
