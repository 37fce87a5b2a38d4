#pragma once

#include <optional>

#include "tools/recview/binary_log.h"
#include "utils/logging/SlotWriter.h"
#include "utils/time/LocalDayInfo.h"

namespace orbel {

/// Writes a record as a text line: the prefix that its flags ask for, then its message with each
/// conversion filled from the next element. The area of `out` must have one spare byte behind it.
///
/// The first dated record fixes `day` for the rest of the input: times from 03:00 to the end of that
/// day then need no time-zone lookup.
void writeRecordLine(SlotWriter& out, const BinaryLogRecord& record, std::optional<LocalDayInfo>& day);

}  // namespace orbel
