#pragma once

#include <optional>
#include <string>

#include "tools/tabload/Tabload.h"

/// Writes a C++ header for the converter's columns: a structure, its stream operator and its field
/// descriptions. The structure is a program's own form of a record: it differs from the file's in order,
/// alignment and text lengths. The file written replaces what its name held only once it is finished,
/// together with the metadata file. None after a message.
[[nodiscard]] std::optional<orbel::MetaDataOutput> writeHeaderFile(const Tabload& converter,
                                                                   const std::string& fileName);
