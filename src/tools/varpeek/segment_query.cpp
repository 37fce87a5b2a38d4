#include "tools/varpeek/segment_query.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "utils/base/mapped_file.h"

namespace orbel {
namespace {

/// What a typical variable takes, for the estimate of the room that is left.
constexpr int64_t kTypicalVariableBytes = 96;

void reportUnreadable(const char* fileName) {
  std::fprintf(stderr, "Could not access segment named \"%s\", skipping...\n", fileName);
}

void printHeader(const RegionView& region, uint64_t mappedLength) {
  const RegionHeader header = region.header();
  const std::string_view owner = region.owner();
  std::printf("64-bit:\t\t\t%d\n", region.compact() ? 0 : 1);
  std::printf("Native:\t\t\t%d\n", region.sameOrder() ? 1 : 0);
  std::printf("Component:\t\t%.*s\n", static_cast<int>(owner.size()), owner.data());
  std::printf("Segment length:\t\t%" PRIu64 "\n", mappedLength);
  std::printf("Block dimensions:\t%" PRIu64 "\n", header.size);
  std::printf("Free list start:\t%" PRIu32 "\n", header.freeHead);
  std::printf("Active list start:\t%" PRIu64 "\n", header.activeHead);
  std::printf("Active list end:\t%" PRIu64 "\n", header.activeTail);
}

/// A damaged segment may claim more than it has, so the room left may come out negative.
void printUsage(const SegmentTally& tally, uint64_t mappedLength) {
  const int64_t apparentlyFree = static_cast<int64_t>(mappedLength - tally.bytesInUse);
  std::printf("Variables allocated:\t%" PRIu64 "\n", tally.variables);
  std::printf("Bytes in use:\t\t%" PRIu64 "\n", tally.bytesInUse);
  std::printf("Apparent bytes free:\t%" PRId64 "\n", apparentlyFree);
  std::printf("Est. max free vars:\t%" PRId64 "\n", apparentlyFree / kTypicalVariableBytes);
  std::fflush(stdout);
}

}  // namespace

bool querySegment(const SharedMemorySegment& segment, const QuerySettings& settings, SegmentTally& tally) {
  const RegionView& region = segment.view();
  const VariableQuery query(settings, region);
  RegionCursor cursor;
  while (VariableRecord* record = segment.nextRecord(cursor)) {
    ++tally.variables;
    tally.bytesInUse += record->blockLength(region.sameOrder());
    const int matches = query.assignVariableValue(record);
    tally.refusals = query.refusals();
    if (matches < 0) return false;
    tally.matches += matches;
  }
  return !cursor.damaged();
}

SegmentTally querySegmentFile(const char* fileName, const QuerySettings& settings) {
  uint64_t length = 0;
  void* region =
      openMappedSegment(fileName, &length, settings.assigns() ? kMapWritable : kMapReadOnly, kSegmentMagic);
  SharedMemorySegment segment;
  if (region == nullptr || !segment.attach(region, length)) {
    reportUnreadable(fileName);
    return {};
  }
  if (settings.statistics) printHeader(segment.view(), length);

  SegmentTally tally;
  if (!querySegment(segment, settings, tally)) {
    reportUnreadable(fileName);
    return tally;
  }
  if (settings.statistics) printUsage(tally, length);
  return tally;
}

}  // namespace orbel
