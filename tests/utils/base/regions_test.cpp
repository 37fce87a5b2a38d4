#include <gmock/gmock.h>

#include <future>
#include <vector>

#include "support/stderr_of.h"
#include "utils/base/CircularBufferManager.h"
#include "utils/base/FixedBufferManager.h"

namespace {

using namespace std::chrono_literals;
using orbel::test::stderrOf;
using testing::ElementsAre;
using testing::HasSubstr;

class Ring : public testing::Test {
 protected:
  static constexpr size_t kSlots = 4;

  std::vector<uint64_t> activeOffsets() const {
    std::vector<uint64_t> offsets;
    for (auto* slot = ring.firstActive(); slot != nullptr; slot = ring.next(slot))
      offsets.push_back(slot->self);
    return offsets;
  }

  std::vector<char> memory = std::vector<char>(96 + kSlots * (40 + 64));
  CircularBufferManager ring{memory.data(), memory.size(), 64, "owner", "LOGCBFR"};
};

TEST_F(Ring, LaysOutRecordsThenData) {
  EXPECT_STREQ(memory.data(), "LOGCBFR");
  EXPECT_EQ(ring.view().owner(), "owner:" + std::to_string(getpid()));
  size_t i = 0;
  for (auto* slot = ring.firstFree(); slot != nullptr; slot = ring.next(slot), ++i) {
    EXPECT_EQ(slot->self, 96 + 40 * i);
    EXPECT_EQ(ring.dataAddress(slot), &memory[96 + 40 * kSlots + 64 * i]);
  }
  EXPECT_EQ(i, kSlots);
}

TEST_F(Ring, ReleasesInAnyOrder) {
  AllocationRecord* slots[kSlots];
  for (auto*& slot : slots) slot = ring.allocate();
  ring.release(slots[1]);
  ring.release(slots[3]);
  EXPECT_THAT(activeOffsets(), ElementsAre(96, 176));
  ring.allocate();
  ring.release(slots[0]);
  EXPECT_THAT(activeOffsets(), ElementsAre(176, 216));
  EXPECT_EQ(ring.dump(0), 0);
}

TEST_F(Ring, AFullRingWaitsForARelease) {
  for (size_t i = 0; i < kSlots; ++i) ring.allocate();
  AllocationRecord* oldest = ring.firstActive();
  auto waiter = std::async(std::launch::async, [this] { return ring.allocate(); });
  EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout);
  ring.release(oldest);
  EXPECT_EQ(waiter.get(), oldest);
}

TEST_F(Ring, AnAttachedManagerDumpsWhatTheOwnerWrote) {
  AllocationRecord* slot = ring.allocate();
  std::string_view("hello").copy(ring.dataAddress(slot), 5);
  ring.setUsedLength(slot, 5);
  ring.allocate();

  const CircularBufferManager reader(memory.data(), memory.size());
  const std::string dump = stderrOf([&] { EXPECT_EQ(reader.dump(2), 0); });
  EXPECT_THAT(dump, HasSubstr("ACTIVE offset_allocRecord=96 offset_block=256 blocklen=64 usedLen=5 "
                              "nextInChain=136 text=hello\n"));
  EXPECT_THAT(
      dump,
      testing::EndsWith(
          " text=\nfreeRecordCount: 2\nactiveRecordCount: 2\ntotalUsedBytes: 5\ntotalActiveBytes: 128\n"));
}

TEST_F(Ring, DumpFindsEveryKindOfDamage) {
  auto* last = reinterpret_cast<AllocationRecord*>(&memory[216]);
  for (const auto& [next, damage] : {std::pair(216, "self-LOOP"),
                                     {96, "LOOP"},
                                     {136, "LOOP"},
                                     {137, "bad offset"},
                                     {1 << 20, "bad offset"}}) {
    last->next = next;
    EXPECT_THAT(stderrOf([this] { EXPECT_EQ(ring.dump(1), 1); }),
                testing::StartsWith(std::string("CORRUPTION:  ") + damage +
                                    " on free block list at record 4 check "));
  }
}

TEST(CompactRegion, IsWalkedButNotAllocatedFrom) {
  struct {
    CompactRegionHeader header;
    CompactAllocationRecord record{84, 104, 4, 4, 0};
    char data[4];
  } region;
  writeCompactRegionHeader(&region.header, "x", "LOGCBFR", sizeof region);
  region.header.activeHead = 84;

  CircularBufferManager reader(&region, sizeof region);
  EXPECT_EQ(reader.dataAddress(reader.firstActive()), region.data);
  EXPECT_EQ(reader.next(reader.firstActive()), nullptr);
  EXPECT_EQ(reader.firstFree(), nullptr);
  EXPECT_EQ(reader.allocate(), nullptr);
}

TEST(FixedRegion, CarvesDownwardsUntilItIsExhausted) {
  std::vector<char> memory(65536);
  FixedBufferManager manager(memory.data(), memory.size(), 80, "x", "SHMVAR01");
  const AllocationRecord* first = manager.allocate(30);
  EXPECT_EQ(first->self, 65376u);
  EXPECT_EQ(first->blockLength, 120u);
  EXPECT_EQ(first->usedLength, 70u);
  EXPECT_EQ(manager.firstFree()->blockLength, 65280u);

  const AllocationRecord* rest = manager.allocate(65200);
  EXPECT_EQ(rest->self, 96u);
  EXPECT_EQ(rest->blockLength, 65280u);
  EXPECT_EQ(manager.next(first), rest);
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(manager.allocate(1), nullptr); }),
              HasSubstr(" blockDimensions=65536\n"));
}

}  // namespace
