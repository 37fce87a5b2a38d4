#pragma once

#include <cstdint>
#include <string>

#include "types/values/ZEMtype.h"

namespace orbel {

struct SpawnSettings {
  std::string serviceName = "/ExecProcess";
  std::string connectAddress;
  ZEMtype credentials;

  /// The seconds before the next connection; 0 for no further one.
  int32_t retryConn = 0;
};

/// Connects, registers and serves: once, or with a retry interval until it is stopped. False when the last
/// cycle did not come to serve.
[[nodiscard]] bool runConnectionCycles(const SpawnSettings& settings);

}  // namespace orbel
