#pragma once

#include <cstdint>

namespace orbel {

/// The main loop's form of ZEMwaitForIO. A wake-up ends it too, with 0, and it gives -1 only when no other
/// kernel thread can bring more work either.
int32_t waitForIOOrWakeUp(uint32_t timeoutSeconds);

}  // namespace orbel
