#pragma once

#include <string>

#include "tools/tabload/Tabload.h"

/// Writes a C++ header for the converter's columns: a structure, its stream operator and its field
/// descriptions. The structure is a program's own form of a record: it differs from the file's in order,
/// alignment and text lengths. Returns 0, or -1 after a message.
[[nodiscard]] int writeHeaderFile(const Tabload& converter, const std::string& fileName);
