#include "tools/recview/ReadMappedCircularBuffer.h"

#include <gmock/gmock.h>

#include <bit>
#include <cstring>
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

/// A ring laid out by hand in either form and byte order: three slots of 16 bytes, the middle one still
/// being filled.
std::vector<char> handMadeRing(bool compact, std::endian order) {
  const size_t word = compact ? 4 : 8;
  const size_t header = compact ? 84 : 96;
  const size_t record = 5 * word;
  const size_t data = header + 3 * record;
  std::vector<char> region(data + 3 * 16);
  const auto put = [&](size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
      const size_t shift = 8 * (order == std::endian::little ? i : width - 1 - i);
      region[at + i] = static_cast<char>(value >> shift);
    }
  };
  std::memcpy(region.data(), "LOGCBFR", 8);
  region[8] = static_cast<char>(header);
  put(56, 0x11223344, 8);
  put(64, region.size(), word);
  const size_t activeHead = compact ? 76 : 80;
  put(activeHead, header, word);
  put(activeHead + word, header + 2 * record, word);
  const std::string_view texts[] = {"one", "", "three"};
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = header + i * record;
    put(at, at, word);
    put(at + word, data + 16 * i, word);
    put(at + 2 * word, 16, word);
    put(at + 3 * word, texts[i].empty() ? ~uint64_t{0} : texts[i].size(), word);
    put(at + 4 * word, i < 2 ? at + record : 0, word);
    texts[i].copy(region.data() + data + 16 * i, texts[i].size());
  }
  return region;
}

TEST(RingReaderForms, ReadsCompactAndForeignOrderRings) {
  for (const bool compact : {false, true}) {
    for (const std::endian order : {std::endian::little, std::endian::big}) {
      SCOPED_TRACE(testing::Message()
                   << "compact " << compact << " big-endian " << (order == std::endian::big));
      std::vector<char> region = handMadeRing(compact, order);
      RecordingReader reader(region.size(), region.data());
      EXPECT_EQ(reader.processRecords(), 2);
      EXPECT_THAT(reader.calls, ElementsAre(testing::_, "one", "three", "end"));
      EXPECT_EQ(reader.usedBytes(), 8u);
      EXPECT_EQ(reader.blockBytes(), 32u);
    }
  }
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
