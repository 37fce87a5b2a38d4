#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zem/objects/ZEMnamespace.h"

namespace {

struct Base {
  std::string name;
  bool unique = false;
};

/// Each test has a name space of its own. Bases are given in the order of their declaring calls.
ZEMclass* define(const std::string& name, const std::vector<Base>& bases = {}, bool unique = false) {
  const ZEMstring nameSpace(testing::UnitTest::GetInstance()->current_test_info()->name());
  ZEMclass* record = ZEMdefineNewClass(nameSpace, ZEMstring(name), 1, 0, unique, nullptr, nullptr, nullptr);
  for (const Base& base : bases) {
    EXPECT_EQ(record->inheritFromClass(nameSpace, ZEMstring(base.name), 1, base.unique), 0);
  }
  return record;
}

std::string tableOf(const ZEMclass& record) {
  std::string names;
  for (uint32_t level = 0; level < record.tableSize(); ++level) names += record.classAt(level)->name.view();
  return names;
}

std::vector<int> orderOf(const ZEMclass& record, uint32_t level = ZEM_LAST_LEVEL) {
  const auto order = record.getSearchOrder(level);
  return {order.begin(), order.end()};
}

TEST(Inheritance, ADiamondSharesItsRoot) {
  const ZEMclass* root = define("A", {}, true);
  define("B", {{"A"}});
  define("E", {{"A"}});
  ZEMclass* record = define("D", {{"B"}, {"E"}});
  ASSERT_EQ(record->resolveLinkages(), 0);

  EXPECT_EQ(tableOf(*record), "AEBD");
  EXPECT_EQ(orderOf(*record), (std::vector{3, 1, 2, 0}));
  EXPECT_EQ(orderOf(*record, 2), (std::vector{2, 0}));
  EXPECT_TRUE(orderOf(*record, 4).empty());
  EXPECT_TRUE(root->isResolved());
  EXPECT_TRUE(record->isDerivedFrom(root));
  EXPECT_FALSE(root->isDerivedFrom(record));
}

TEST(Inheritance, AUniqueLinkToAUniqueClassGetsItsOwnCopy) {
  define("A", {}, true);
  define("P");
  define("B", {{"A", true}});
  define("E", {{"A"}});
  ZEMclass* copied = define("D", {{"B"}, {"E"}});
  ZEMclass* shared = define("S", {{"P", true}, {"P", true}});
  ASSERT_EQ(copied->resolveLinkages(), 0);
  ASSERT_EQ(shared->resolveLinkages(), 0);

  EXPECT_EQ(tableOf(*copied), "AEABD");
  EXPECT_EQ(orderOf(*copied), (std::vector{4, 1, 3, 0, 2}));
  EXPECT_EQ(tableOf(*shared), "PS");
}

TEST(Inheritance, AMissingBaseIsNamedAndMayComeLater) {
  define("B", {{"A"}});
  ZEMclass* record = define("C", {{"B"}});
  ZEMstring name;
  uint32_t version = 0;
  EXPECT_EQ(record->resolveLinkages(&name, &version), 203);
  EXPECT_EQ(name.view(), "A");
  EXPECT_EQ(version, 1U);
  EXPECT_FALSE(record->isResolved());

  define("A");
  EXPECT_EQ(record->resolveLinkages(), 0);
  EXPECT_EQ(tableOf(*record), "ABC");
}

TEST(Inheritance, CyclesAreRefused) {
  ZEMclass* first = define("A", {{"B"}});
  define("B", {{"A"}});
  ZEMstring name;
  EXPECT_EQ(first->resolveLinkages(&name), 204);
  EXPECT_EQ(name.view(), "A");
  EXPECT_EQ(define("Outside", {{"A"}})->resolveLinkages(), 204);
  EXPECT_EQ(define("Self", {{"Self"}})->resolveLinkages(), 204);
}

TEST(Inheritance, AClassWithInstancesKeepsItsTable) {
  define("A");
  ZEMclass* used = define("B", {{"A"}});
  ASSERT_EQ(used->resolveLinkages(), 0);
  used->nextInstanceNumber();
  EXPECT_EQ(used->inheritFromClass("", "A", 1, false), -1);

  define("R");
  define("A", {{"R"}});
  EXPECT_EQ(used->resolveLinkages(), 0);
  EXPECT_EQ(tableOf(*used), "AB");

  ZEMclass* later = define("C", {{"B"}});
  ASSERT_EQ(later->resolveLinkages(), 0);
  EXPECT_EQ(tableOf(*later), "RABC");
}

TEST(Inheritance, StackedDiamondsResolveUpToTheLimitOfTheTable) {
  std::string top = "T0";
  define(top);
  for (int i = 1; i <= 84; ++i) {
    const std::string n = std::to_string(i);
    define("L" + n, {{top}});
    define("R" + n, {{top}});
    top = "T" + n;
    define(top, {{"L" + n}, {"R" + n}});
  }
  ZEMclass* largest = define("Largest", {{top}});
  ASSERT_EQ(largest->resolveLinkages(), 0);
  EXPECT_EQ(orderOf(*largest).size(), 254U);

  ZEMclass* tooLarge = define("TooLarge", {{"Largest"}});
  EXPECT_EQ(tooLarge->resolveLinkages(), -1);
  EXPECT_FALSE(tooLarge->isResolved());
}

}  // namespace
