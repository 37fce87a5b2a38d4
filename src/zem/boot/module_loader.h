#pragma once

#include <cstdint>

#include "types/values/ZEMtype.h"

class ZEMthread;

/// Opens a class module for the life of the process and calls its registration function, INIT_DECLARE or
/// INIT_DECLARE_base for the file base.so. Gives 0 when the file was opened, even if it has no such
/// function, and -1 otherwise, also for a file that was loaded before. Reports on standard output.
int32_t ldLoad(const char* path);

/// In the shape of a built-in, but not registered: ldLoad of a string, less a leading "file:".
int ldLoadBuiltin(ZEMthread* thread, ZEMtype& result, const ZEMtype& path);
