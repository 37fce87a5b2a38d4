#pragma once

#include <cstddef>
#include <string_view>

#include "utils/base/number_text.h"

namespace orbel {

/// The date and time at the start of a text log line, in local time.
struct LogLineTime {
  DateTime time;
  size_t end;  ///< Where the date and time end; the parse of the line may start there.
  bool hasDate;
  bool hasTime;
};

/// Reads "2024-03-05T07:08:09.5Z", "20240305 070809", "Mar 5 2024 07:08:09 PM", "12:00:00" and the like.
/// A date that names no month, or a part too large for its digits, counts as none.
LogLineTime parseLogLineDateTime(std::string_view line);

}  // namespace orbel
