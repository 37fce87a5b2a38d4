#include <gmock/gmock.h>

#include <thread>
#include <vector>

#include "support/stderr_of.h"
#include "utils/base/SharedMemoryVariable.h"

namespace {

using testing::ElementsAre;
using Counter = SMV_StandaloneNumeric<unsigned>;

class Variables : public testing::Test {
 protected:
  void createSegment(size_t size = 65536) {
    memory.resize(size);
    root.initialize(memory.data(), size, "test");
  }

  std::vector<std::string> listing() const {
    std::vector<std::string> lines;
    orbel::RegionCursor cursor;
    while (const VariableRecord* record = root.nextRecord(cursor)) {
      char path[100];
      char line[300];
      EXPECT_GE(variableRecordPath(record, path, sizeof path, memory.data(), memory.size(), true), 0);
      lines.push_back(formatVariableRecord(record, line, sizeof line, 15, path, true));
    }
    return lines;
  }

  std::vector<char> memory;
  SharedMemorySegment root;
};

TEST_F(Variables, OnlyLivingVariablesOfTheRootAreBound) {
  SharedMemoryVariableNode outer(root, "a");
  SharedMemoryVariableNode inner(outer, "b");
  auto destroyed = std::make_unique<Counter>(root, "destroyed");
  const Counter hidden(nullptr, "private");
  Counter count(inner, std::string("a name that is copied"), 7);
  destroyed.reset();
  createSegment();
  count.increment();
  const SMV_StandaloneNumeric<int64_t> late(root, "late", -1);

  EXPECT_THAT(listing(), ElementsAre("a = node", "/a/b = node", "/a/b/a name that is copied = uint32 8",
                                     "late = int64 -1"));
  char path[16];
  EXPECT_EQ(count.pathName(path, sizeof path), 4u);
  EXPECT_STREQ(path, "/a/b");
}

TEST_F(Variables, TextIsCutToItsCapacityInBothStates) {
  SMV_StandaloneString<128> text(root, "lockLocation");
  const std::string tooLong(1000, 'x');
  text.setText(tooLong);
  EXPECT_EQ(text.text(), tooLong.substr(0, 127));
  createSegment();
  EXPECT_EQ(text.text(), tooLong.substr(0, 127));
  EXPECT_EQ(+text.record()->fields.textLength, 128u);
  text.setText(tooLong);
  EXPECT_EQ(text.text(), tooLong.substr(0, 199));
  EXPECT_EQ(+text.record()->fields.textLength, 199u);

  const SMV_StandaloneString<32> longName(nullptr, tooLong, "no room");
  EXPECT_EQ(longName.text(), "");
}

TEST_F(Variables, AFullSegmentLeavesThemWorking) {
  Counter fits(root, "fits", 1);
  SharedMemoryVariableNode node(root, std::string(200, 'n'));
  Counter orphan(node, "orphan", 2);
  EXPECT_THAT(orbel::test::stderrOf([this] { createSegment(696); }),
              testing::HasSubstr("out of free blocks"));
  orphan.increment();
  EXPECT_EQ(orphan.get(), 3u);
  EXPECT_THAT(listing(), ElementsAre("fits = uint32 1"));
}

TEST_F(Variables, AnAliasFollowsItsTargetAndOutlivesIt) {
  Counter alias(root, "alias");
  auto target = std::make_unique<Counter>(root, "target", 5);
  alias.aliasTo(*target);
  createSegment();
  alias.increment();
  EXPECT_EQ(target->get(), 6u);
  target.reset();
  EXPECT_EQ(alias.get(), 6u);
}

TEST_F(Variables, ARootAdoptsAnothersPendingList) {
  using Adopted = SharedMemorySegment::Adopted;
  SharedMemorySegment other;
  const Counter first(other, "first", 1);
  EXPECT_EQ(root.adoptPending(other.pending()), Adopted::Queued);
  EXPECT_EQ(root.adoptPending(other.pending()), Adopted::Nothing);
  createSegment();
  const Counter second(other, "second", 2);
  EXPECT_EQ(root.adoptPending(other.pending()), Adopted::Bound);
  EXPECT_THAT(listing(), ElementsAre("first = uint32 1", "second = uint32 2"));
}

TEST_F(Variables, ThreadsMayQueueAndAdd) {
  Counter total(root, "total");
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        for (int n = 0; n < 2000; ++n) total.atomicAdd(Counter(root, "passing", 1).get());
      });
    }
  }
  createSegment();
  EXPECT_THAT(listing(), ElementsAre("total = uint32 8000"));
}

}  // namespace
