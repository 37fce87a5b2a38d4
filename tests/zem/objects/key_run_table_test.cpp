#include "zem/objects/KeyRunTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct Named {
  std::string name;
};

TEST(KeyRunTable, KeysAndSearchesAgreeWithAWalkOverEveryKey) {
  // Long runs that merge, and one that passes the last key and goes on at 0.
  std::vector<uint32_t> hashes;
  for (uint32_t i = 0; i < 3000; ++i) hashes.push_back(1000 + i % 7 * 300);
  for (uint32_t i = 0; i < 5; ++i) hashes.push_back(UINT32_MAX - 1);
  hashes.push_back(0);

  orbel::KeyRunTable<Named> table;
  std::set<uint32_t> held;
  std::vector<Named> items(hashes.size());
  for (size_t i = 0; i < hashes.size(); ++i) {
    uint32_t expected = hashes[i];
    while (held.contains(expected)) ++expected;
    held.insert(expected);
    items[i].name = std::to_string(i);
    ASSERT_EQ(table.insert(hashes[i], &items[i]), expected) << i;
  }
  for (size_t i = 0; i < hashes.size(); ++i) {
    EXPECT_EQ(table.find(hashes[i], [&](const Named& item) { return item.name == items[i].name; }),
              &items[i]);
  }
  EXPECT_EQ(table.find(1000, [](const Named& item) { return item.name == "none"; }), nullptr);
  EXPECT_EQ(table.find(999, [](const Named&) { return true; }), nullptr);

  std::vector<uint32_t> keys;
  for (const auto& entry : table) keys.push_back(entry.key);
  EXPECT_EQ(keys, std::vector<uint32_t>(held.begin(), held.end()));
}

}  // namespace
