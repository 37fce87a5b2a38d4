#include "types/values/ZEMassoc.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "support/stderr_of.h"
#include "support/value_testing.h"

namespace orbel::test {
namespace {

using Slots = std::map<uint32_t, std::string>;

/// The slot rule, probing one slot at a time.
struct NaiveAssoc {
  static uint32_t next(uint32_t slot) { return slot + 1 != 0 ? slot + 1 : 1; }

  uint32_t probe(const std::string& key) const {
    uint32_t slot = ZEMhash(std::string_view(key));
    while (slots.contains(slot) && slots.at(slot) != key) slot = next(slot);
    return slot;
  }

  void insert(const std::string& key) { slots[probe(key)] = key; }

  /// Takes out the key, then each follower in turn, which is inserted again.
  bool remove(const std::string& key) {
    uint32_t slot = probe(key);
    if (slots.erase(slot) == 0) return false;
    while (slots.contains(slot = next(slot))) insert(slots.extract(slot).mapped());
    return true;
  }

  Slots slots;
};

Slots slotsOf(const ZEMassocStorage& assoc) {
  Slots slots;
  for (uint32_t slot = assoc.nextSlot(0); slot != 0; slot = assoc.nextSlot(slot)) {
    slots[slot] = assoc.keyAtSlot(slot).view();
    EXPECT_EQ(&assoc.valueAtSlotReadOnly(slot), assoc.find(slots[slot]));
  }
  EXPECT_EQ(slots.size(), assoc.size());
  return slots;
}

/// Keys that crowd together, and others around the last slot, whose run wraps onto the first slots.
std::vector<std::string> collidingKeys(size_t count) {
  std::vector<std::string> keys = {"11110605021", "11110605016", "1111060500;",
                                   "11110605022", "11110605020", ""};
  while (keys.size() < count) keys.push_back("key" + std::to_string(100 + keys.size()));
  return keys;
}

TEST(Assoc, HashHasItsPublishedValues) {
  EXPECT_EQ(ZEMhash("", 0), 2U);
  EXPECT_EQ(ZEMhash("a", 1), 210U);
  EXPECT_EQ(ZEMhash("ab", 2), 1294U);
  EXPECT_EQ(ZEMhash("abc", 3), 8798U);
  EXPECT_EQ(ZEMhash("1111060500;", 11), 0xFFFFFFFE);
  EXPECT_EQ(stderrOf([] { EXPECT_EQ(ZEMhash("11110605022", 11), 1U); }), "ZEMhash VALUE WAS ZERO!!!!!!!!\n");
}

TEST(Assoc, SlotsAreThoseOfNaiveProbingInSmallAndLargeTables) {
  std::mt19937 random(1);
  testing::internal::CaptureStderr();  // One key hashes to zero.
  for (const size_t keyCount : {8, 30, 50, 300}) {
    const std::vector<std::string> keys = collidingKeys(keyCount);
    ZEMassoc assoc;
    NaiveAssoc model;
    for (int step = 0; step < 1500 && !HasFailure(); ++step) {
      const std::string& key = keys[random() % (random() % 4 == 0 ? 6 : keyCount)];
      if (random() % 3 == 0) {
        EXPECT_EQ(assoc->removeKey(key), model.remove(key));
      } else {
        assoc[key] = key;
        model.insert(key);
      }
      if (step % 100 == 0) assoc = ZEMassoc(assoc->deepCopy());
      EXPECT_EQ(slotsOf(*assoc), model.slots) << keyCount << " keys, step " << step;
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST(Assoc, CellsStayPutWhileManyClusteredKeysAreAdded) {
  ZEMassoc assoc;
  const ZEMtype* first = &assoc["first"];
  for (int32_t i = 0; i < 50'000; ++i) assoc["key" + std::to_string(i)] = i;
  for (int32_t i = 0; i < 50'000; ++i) ASSERT_EQ(assoc->lookup("key" + std::to_string(i)).value.i, i);
  EXPECT_EQ(assoc->find("first"), first);
}

TEST(Assoc, EqualityIgnoresTheOrderOfCollidingKeysAndCountsItsShortCuts) {
  ZEMassoc a, b;
  a["ak"] = 1;
  a["bf"] = 2;
  b[ZEMstring("bf", ZEMstringKind::Binary)] = 2;
  b["ak"] = 1;
  ASSERT_NE(slotsOf(*a), slotsOf(*b));

  const CounterRise shortCuts("totalAssocFastCompares");
  EXPECT_TRUE(a->equals(*b));
  b["ak"] = 3;
  EXPECT_TRUE(a->differs(*b));
  EXPECT_EQ(shortCuts(), 0U);
  EXPECT_TRUE(ZEMassoc()->equals(*ZEMassoc()));
  EXPECT_TRUE(a->differs(*ZEMassoc()));
  EXPECT_EQ(shortCuts(), 2U);
}

TEST(Assoc, AFreeSlotIsReportedAndWritesToItAreLost) {
  ZEMassoc assoc;
  EXPECT_EQ(stderrOf([&] {
              assoc->valueAtSlot(5) = "lost";
              EXPECT_TRUE(assoc->valueAtSlotReadOnly(5).isNil());
              EXPECT_TRUE(assoc->valueAtSlot(6).isNil());
            }),
            "UNDEFINED uint32_t INDEX IN ASSOC ARRAY = 5\n"
            "UNDEFINED ro uint32_t INDEX IN ASSOC ARRAY = 5\n"
            "UNDEFINED uint32_t INDEX IN ASSOC ARRAY = 6\n");
  EXPECT_TRUE(assoc.empty());
}

TEST(Assoc, RemovesBySlot) {
  ZEMassoc assoc;
  assoc["a"] = assoc[""] = 1;
  EXPECT_TRUE(assoc->removeSlot(210));
  EXPECT_EQ(describe(assoc), "assoc{: int32 1}");
  EXPECT_TRUE(assoc->removeSlot(210)) << "a free slot stands for the empty key";
  EXPECT_FALSE(assoc->removeSlot(210));
}

}  // namespace
}  // namespace orbel::test
