// Walks, prints and assigns the variables of an arbitrary region, as a reader of segment files does.

#include <vector>

#include "tools/varpeek/segment_query.h"
#include "utils/base/SharedMemorySegment.h"

namespace {

/// Names that the variables of the corpus have, with values of several kinds, in a quiet run.
const orbel::QuerySettings& assigningQuery() {
  static const orbel::QuerySettings settings = [] {
    orbel::QuerySettings query;
    query.quiet = true;
    for (const char* word :
         {"count=0x10", "/io/count=-1", "count", "state=a text that is longer than its room"})
      query.filters.emplace_back(word);
    return query;
  }();
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> region(data, data + size);
  SharedMemorySegment segment;
  if (!segment.attach(region.data(), size)) return 0;

  const orbel::RegionView& view = segment.view();
  for (orbel::RegionCursor cursor; view.step(orbel::RegionList::Free, cursor);) {
  }

  orbel::RegionCursor cursor;
  while (VariableRecord* record = segment.nextRecord(cursor)) {
    char path[64];
    char line[128];
    variableRecordPath(record, path, sizeof path, region.data(), size, view.sameOrder());
    formatVariableRecord(record, line, sizeof line, ~0u, path, view.sameOrder());
    record->setText(line, view.sameOrder());
  }

  orbel::SegmentTally tally;
  static_cast<void>(orbel::querySegment(segment, assigningQuery(), tally));
  return 0;
}
