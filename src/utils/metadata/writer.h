#pragma once

#include <cstdint>

#include "utils/metadata/UniversalMetaData.hpp"

/// Writes a whole metadata file under the name "fileName.PID.tmp" and renames it, so that readers see
/// the old file or the new one. With a `recordLength` of 0, each record starts with its
/// UniversalMetaData_ReferenceRecordHeader. Records are written as they are, without added padding.
///
/// Returns the file's size, or -1 after a message. The target is then untouched, and a temporary file
/// that was created stays.
[[nodiscard]] int64_t writeMetaDataFile(uint32_t fieldCount, const UniversalMetaData_FieldDescription* fields,
                                        const char* magic, const char* fileName, uint32_t recordCount,
                                        const void* const* records, uint32_t recordLength);
