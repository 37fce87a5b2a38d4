#pragma once

#include <cstddef>
#include <string_view>

#include "utils/logging/LogMessageRecord.h"

/// Logs a text as one record for each line, with the manager, site and severity of `model`, which is
/// left empty. A line longer than `maxLength` (0: no limit) is broken after one of `breakCharacters`, or
/// at a blank, where it can be.
void logTextAsLines(LogMessageRecord& model, std::string_view text, std::string_view breakCharacters,
                    size_t maxLength);
