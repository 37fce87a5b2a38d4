#pragma once

// Waiting for descriptors. This needs no scheduler, so the client programs use it too.

#include <cstdint>

#include "zem/threads/ZEMevent.h"

enum class ZEMioMode : uint32_t {
  Read = 0,  ///< also an exceptional condition
  Write = 1,
  Event = 2,  ///< never delivered
};

/// A registration: the interest in one descriptor becoming ready, hanging up, failing or being closed.
///
/// It leaves the select table before its handler runs. When the handler gives false the wait destroys it,
/// possibly before its maker sees it again; otherwise it stays its maker's.
class ZEMioEvent : public ZEMevent {
 public:
  /// Registers at once. `thread` is the one that is about to wait, or null; the handler gets it as its
  /// argument.
  ZEMioEvent(uint32_t ownerCode, ZEMioMode ioMode, uint64_t descriptorNumber, Handler eventHandler,
             ZEMthread* thread, ZEMioDescriptor* source);

  /// Withdraws a registration that is still in the table, and terminates nothing.
  ~ZEMioEvent() override;

  const uint32_t owner;  ///< for its maker's own use
  const ZEMioMode mode;
  uint64_t serial = 0;  ///< its key in the select table, 0 while it is outside; guarded by lock region 3
};

/// Enters a registration, unless it is in the table. The constructor has done this.
void registerSelectEvent(ZEMioEvent* event);

/// Withdraws a registration, without destroying it, and terminates the thread that waits for it.
void unregisterSelectEvent(ZEMioEvent* event);

/// Unregisters and destroys the oldest registration of that descriptor and mode. Gives 1, or 0 for none.
int32_t ZEMremoveSelectEvent(uint64_t descriptorNumber, ZEMioMode mode);

inline constexpr uint32_t kWaitForever = UINT32_MAX;

/// Waits until registrations are ready, runs their handlers, oldest first, and gives their number. Gives 0
/// when the time is up or a stop is requested. Without a time limit it gives -1 when nothing is registered,
/// and 1 when the wait has failed and may be retried. One kernel thread waits at a time.
int32_t ZEMwaitForIO(uint32_t timeoutSeconds);
