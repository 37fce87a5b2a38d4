#pragma once

#include <cstdint>

#include "tools/varpeek/VariableQuery.h"
#include "utils/base/SharedMemorySegment.h"

namespace orbel {

/// What the walk of one segment found.
struct SegmentTally {
  uint64_t variables = 0;
  uint64_t bytesInUse = 0;  ///< The blocks of its variables.
  int matches = 0;
  int refusals = 0;  ///< Values that their variables could not take.
};

/// Puts every variable of an attached segment through the query, in the order of the active chain.
/// False when the walk ended at a damaged record, a loop or a parent outside the segment; the tally
/// then holds what came before.
[[nodiscard]] bool querySegment(const SharedMemorySegment& segment, const QuerySettings& settings,
                                SegmentTally& tally);

/// Maps the segment file, writable when the settings assign, and queries it, with the statistics when
/// they are asked for. Returns what the walk found; a file that cannot be read is reported and gives no
/// match. The mapping stays until the program ends.
SegmentTally querySegmentFile(const char* fileName, const QuerySettings& settings);

}  // namespace orbel
