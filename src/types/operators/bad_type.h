#pragma once

#include <cstdint>

/// Set to 1 by the boot, before any worker exists. From then on a bad pair ends the process.
extern int32_t runtimeInitialized;

/// Reports an operator applied to kinds that it does not take: one ERROR record on standard error, then,
/// logged or not, an abort once runtimeInitialized is set. `line` is that of the reporting site.
void ZEMbadType(const char* operatorText, const char* leftName, const char* rightName,
                uint32_t line = __builtin_LINE());
void ZEMbadType(const char* operatorText, uint32_t leftTag, uint32_t rightTag,
                uint32_t line = __builtin_LINE());
