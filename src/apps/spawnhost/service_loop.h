#pragma once

#include "apps/spawnhost/Launcher.h"
#include "types/system/run_control.h"

namespace orbel {

/// The state of stopFlag that ends only the present connection.
inline constexpr unsigned kConnectionLost = ZEM_SHUTDOWN_REQUESTED;

/// Changes stopFlag only from `expected`, so that a stop request is never overwritten.
void changeStopState(unsigned expected, unsigned state);

/// Serves requests and reports ended children until stopFlag is set. The connection has a descriptor.
void runServiceLoop(ZEMapi& api, Launcher& launcher);

}  // namespace orbel
