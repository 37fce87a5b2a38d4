#pragma once

#include "types/values/ZEMarray.h"
#include "types/values/ZEMstring.h"

namespace orbel {

/// What makes a request's arguments impossible to run as given, or null when they are 1 to 127 strings at the
/// indexes from 0, none holding a NUL byte, which the program would never see.
const char* argumentListFault(const ZEMarray& arguments);

/// The life of a forked child that has no registrations left. It connects its three standard streams and
/// then the start gate to `listenAddress`, waits until the gate is written to or closed, and becomes the
/// program `arguments[0]`. It ends with status 2 when a connection fails, and 3 when the program does.
[[noreturn]] void runChild(const ZEMstring& listenAddress, const ZEMarray& arguments);

}  // namespace orbel
