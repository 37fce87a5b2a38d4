#pragma once

// The shared variables through which this process, and others by way of the segment, control a run.
// They are built before all ordinary static objects and never destroyed. Their values move when the
// segment is made, so always go through get and set.

#include "utils/base/Immortal.h"
#include "utils/base/SharedMemoryVariable.h"

/// The values of stopFlag.
enum ZEMrunState : unsigned {
  ZEM_RUNNING = 0,
  ZEM_STOP_REQUESTED = 1,
  ZEM_SHUTDOWN_REQUESTED = 2,  ///< by a stop signal or the ZEMshutdown built-in
  ZEM_STOPPING = 3,
  ZEM_STOPPED = 4,
};

namespace orbel {

struct RunControlVariables {
  using Text = SMV_StandaloneString<128>;

  SMV_StandaloneNumeric<unsigned> stopFlag{sharedVariableRoot, "stopFlag"};
  SMV_StandaloneNumeric<unsigned> debugFlag{sharedVariableRoot, "debugFlag"};
  Text stopReason{sharedVariableRoot, "stopReason"};
  Text adminStopReason{sharedVariableRoot, "adminStopReason"};
  Text adminProcessLabel{sharedVariableRoot, "adminProcessLabel"};
};

extern Immortal<RunControlVariables> runControl;

}  // namespace orbel

inline constexpr auto& stopFlag = orbel::runControl.value.stopFlag;
/// The bits are those of debug_flags.h.
inline constexpr auto& debugFlag = orbel::runControl.value.debugFlag;
inline constexpr auto& stopReason = orbel::runControl.value.stopReason;
/// For an administrator's own note.
inline constexpr auto& adminStopReason = orbel::runControl.value.adminStopReason;
inline constexpr auto& adminProcessLabel = orbel::runControl.value.adminProcessLabel;

/// True from the request of a stop until the process ends.
inline bool ZEMstopRequested() { return stopFlag.get() != ZEM_RUNNING; }
