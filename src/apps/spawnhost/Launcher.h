#pragma once

#include <sys/types.h>

#include <memory>

#include "apps/spawnhost/ExitSignal.h"
#include "types/values/ZEMarray.h"
#include "zem/net/ZEMapi.h"
#include "zem/net/envelope.h"

namespace orbel {

/// Starts processes and reports their ends. It outlives the connections, so that a child which ends
/// between two of them is reported on the second.
class Launcher {
 public:
  explicit Launcher(std::unique_ptr<ExitSignal> exitSignal) : exitSignal_(std::move(exitSignal)) {}

  /// Serves a "createProcess" request, whatever its arguments, and replies [process ID or -1, EXEC_ID].
  void createProcess(ZEMapi& api, Envelope& request);

  /// Reaps the children that have ended and tells their notify targets. Call it between requests only,
  /// so that a reply always leaves before the report of its child.
  void reportEndedChildren(ZEMapi& api);

 private:
  pid_t startChild(const ZEMapi& api, const Envelope& request);
  pid_t forkWithoutService(const ZEMapi& api);

  std::unique_ptr<ExitSignal> exitSignal_;

  // For each child that has not been reaped.
  ZEMarray notifyTargetByPid;
  ZEMarray execIdByPid;
};

}  // namespace orbel
