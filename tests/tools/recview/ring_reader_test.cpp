#include "tools/recview/ReadMappedCircularBuffer.h"

#include <gmock/gmock.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/ScratchDirectory.h"
#include "support/stderr_of.h"
#include "utils/base/SharedMemorySegment.h"
#include "utils/logging/LogManager.h"

namespace {

using orbel::test::stderrOf;
using testing::ElementsAre;

constexpr uint64_t kSlotSize = 64;
constexpr uint64_t kSlots = 4;

/// Records what the hooks see.
class RecordingReader : public ReadMappedCircularBuffer {
 public:
  using ReadMappedCircularBuffer::ReadMappedCircularBuffer;

  int32_t beginRecords(const char*, uint64_t length) override {
    calls.push_back("begin " + std::to_string(length));
    return beginResult;
  }
  int32_t endRecords() override {
    calls.emplace_back("end");
    return 0;
  }
  int32_t processData(const char* data, uint64_t length) override {
    calls.emplace_back(data, length);
    return 0;
  }

  std::vector<std::string> calls;
  int32_t beginResult = 0;
};

/// A ring in memory with some of its slots active.
class RingReader : public testing::Test {
 protected:
  AllocationRecord* fill(std::string_view text) {
    AllocationRecord* slot = ring.allocate();
    text.copy(ring.dataOf(slot).data(), text.size());
    CircularBufferManager::setUsedLength(slot, text.size());
    return slot;
  }

  std::vector<char> region = std::vector<char>(CircularBufferManager::sizeFor(kSlots, kSlotSize));
  CircularBufferManager ring{region.data(), region.size(), kSlotSize, "test", kLogRingMagic};
  RecordingReader reader{region.size(), region.data()};
};

TEST_F(RingReader, AnEmptyRingCallsOnlyTheBeginAndEndHooks) {
  EXPECT_EQ(reader.processRecords(), 0);
  EXPECT_THAT(reader.calls, ElementsAre("begin " + std::to_string(region.size()), "end"));
  EXPECT_EQ(reader.records(), 0u);
  EXPECT_EQ(reader.usedBytes(), 0u);
  EXPECT_EQ(reader.blockBytes(), 0u);
}

TEST_F(RingReader, WalksTheActiveSlotsInOrderAndSkipsOneBeingFilled) {
  fill("first");
  ring.allocate();
  fill("third");
  ring.release(fill("gone"));
  EXPECT_EQ(reader.processRecords(), 2);
  EXPECT_THAT(reader.calls, ElementsAre(testing::_, "first", "third", "end"));
  EXPECT_EQ(reader.usedBytes(), 10u);
  EXPECT_EQ(reader.blockBytes(), 2 * kSlotSize);

  reader.beginResult = -7;
  reader.calls.clear();
  EXPECT_EQ(reader.processRecords(), -7);
  EXPECT_EQ(reader.calls.size(), 1u);
}

TEST_F(RingReader, WalksOnFromAGivenSlot) {
  fill("a");
  fill("b");
  fill("c");
  const CircularBufferManager& attached = *reader.ring();
  EXPECT_EQ(reader.processRecordsFrom(attached.next(attached.firstActive())), 2);
  EXPECT_THAT(reader.calls, ElementsAre("b", "c"));
  EXPECT_EQ(reader.processRecordsFrom(nullptr), 0);
  EXPECT_EQ(reader.records(), 0u);
}

TEST_F(RingReader, EndsAtALoopOrAtARecordOutsideTheRegion) {
  AllocationRecord* first = fill("a");
  fill("b");
  AllocationRecord* last = fill("c");
  last->next = first->self;
  EXPECT_EQ(reader.processRecords(), 3);

  last->next = region.size() - 8;
  EXPECT_EQ(reader.processRecords(), 3);
  first->next = 1;
  EXPECT_EQ(reader.processRecords(), 1);
  last->dataOffset = region.size();
  EXPECT_EQ(reader.processRecordsFrom(last), 0);

  RecordingReader cut(sizeof(RegionHeader) - 1, region.data());
  EXPECT_EQ(cut.processRecords(), 0);
}

TEST_F(RingReader, ReadsARingFileAndRefusesAnyOtherFile) {
  fill("kept");
  const orbel::test::ScratchDirectory directory;
  const std::string ringFile = directory.path() / "log.logaux";
  const std::string otherFile = directory.path() / "other.smv";
  std::ofstream(ringFile, std::ios::binary).write(region.data(), static_cast<std::streamsize>(region.size()));
  std::string other(region.begin(), region.end());
  other.replace(0, sizeof kSegmentMagic, kSegmentMagic, sizeof kSegmentMagic);
  std::ofstream(otherFile, std::ios::binary) << other;

  RecordingReader fromFile(ringFile.c_str());
  EXPECT_EQ(fromFile.processRecords(), 1);
  EXPECT_THAT(fromFile.calls, ElementsAre(testing::_, "kept", "end"));

  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(RecordingReader(otherFile.c_str()).processRecords(), -1); }),
              testing::HasSubstr("does not have correct magic number"));
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(RecordingReader("/nonexistent/ring").processRecords(), -1); }),
              testing::HasSubstr("can't open"));
}

}  // namespace
