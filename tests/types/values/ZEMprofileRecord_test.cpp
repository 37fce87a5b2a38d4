#include "types/values/ZEMprofileRecord.h"

#include <gmock/gmock.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "support/value_testing.h"

namespace orbel::test {
namespace {

TEST(ProfileRecord, ACounterWrapsAndKeepsTheLowBitsOfWhatItIsAssigned) {
  ZEMeventCounter counter("counter", UINT32_MAX);
  counter.add(2);
  EXPECT_SAME(counter.value(), 1U);

  const std::pair<ZEMtype, uint32_t> cases[] = {{-1.5, UINT32_MAX}, {(1L << 32) + 7, 7}, {NAN, 0}, {1e30, 0},
                                                {"5", 0},           {fixed("5"), 0}};
  for (const auto& [assigned, stored] : cases) {
    counter.set(1);
    counter.assign(assigned);
    EXPECT_SAME(counter.value(), stored);
  }
}

TEST(ProfileRecord, ATextTakesOnlyStringsAndCutsLongOnes) {
  ZEMprofileString<32> text("text", "first");
  EXPECT_SAME(text.value(), "first");
  text.assign(5);
  EXPECT_SAME(text.value(), "[NOTSTRING]");
  text.assign(std::string(500, 'x'));
  EXPECT_SAME(text.value(), std::string(32 + 12 - sizeof "text", 'x'));
}

TEST(ProfileRecord, TheListRunsFromNewestToOldest) {
  ZEMeventCounter older("twin", 1);
  std::optional<ZEMeventCounter> middle(std::in_place, "middle");
  ZEMeventCounter newer("twin", 2);
  ZEMtype found;
  EXPECT_SAME(ZEMprofileValue(found, "twin"), 2U);
  EXPECT_SAME(ZEMprofileValues()["twin"], 1U);
  EXPECT_SAME(ZEMlistProfileNames()[1], "middle");

  middle.reset();
  EXPECT_SAME(ZEMlistProfileNames()[1], "twin");
  EXPECT_TRUE(ZEMprofileValue(found, "middle").isNil());
  EXPECT_SAME(ZEMprofileValue(found, "temporariesUsed"), 0U);
}

TEST(ProfileRecord, TheDumpAlignsValuesAtColumn32) {
  const ZEMeventCounter longName("aNameThatIsLongerThanThirtyTwoCharacters", 3), eight("eightLet", 2),
      one("a", 1);
  std::ostringstream out;
  dumpCounters(out);
  EXPECT_THAT(out.str(), testing::ContainsRegex("^Counter\t\t\t\tValue\n"
                                                "a\t\t\t\tuint32[^\t]*1\n"
                                                "eightLet\t\t\tuint32[^\t]*2\n"
                                                "aName[A-Za-z]*\tuint32[^\t]*3\n"));

  ZEMprofileRecord* all = profileRecords.exchange(nullptr);
  out.str("");
  dumpCounters(out);
  profileRecords = all;
  EXPECT_EQ(out.str(), "No TELMOR/ORBEL ZEM counters are defined.\n");
}

}  // namespace
}  // namespace orbel::test
