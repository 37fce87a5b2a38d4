#pragma once

#include "apps/vaultd/ObjectDatabase.h"
#include "zem/net/ZEMapi.h"

namespace orbel {

/// Why the service ended. The number appears in the log.
enum class ServiceEnd : int32_t {
  DatabaseLost = -2,
  TransferFailed = -1,
  StopRequested = 0,
  StopServiceInvoked = 1,
};

/// Answers the requests that arrive on the connection, one at a time.
ServiceEnd serveRequests(ZEMapi& api, ObjectDatabase& database);

}  // namespace orbel
