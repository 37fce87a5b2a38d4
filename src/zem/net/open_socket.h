#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>

#include "zem/net/ZEMioDescriptor.h"

/// Makes a socket that is connected, listening or bound, as the ZEM_OPEN bits of `openMode` say. Child
/// programs inherit it. Gives null, with errno in the optional `error`, when it cannot be created or
/// bound. A failed connect still gives a descriptor, and shows through getPendingError.
std::unique_ptr<ZEMioDescriptor> openSocket(const sockaddr* address, socklen_t length, uint32_t openMode,
                                            int32_t* error);
