#pragma once

#include <cstddef>
#include <string_view>

#include "utils/logging/LogMessageRecord.h"
#include "utils/logging/SlotWriter.h"

class LocalDayCache;

namespace orbel {

/// Renders the directive with which `format` starts, and returns its length. An element that is null or
/// does not fit renders nothing; a directive without a conversion character stays as it is. The area of
/// `out` must be followed by one spare byte.
size_t renderDirective(SlotWriter& out, std::string_view format, const LogElement* element,
                       LocalDayCache& days);

}  // namespace orbel
