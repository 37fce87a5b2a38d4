#pragma once

// The descriptors that language code has open, by ID, under lock region 6. Entries are shared, so one that
// is closed and removed outlives a transfer that another kernel thread has begun.

#include <cstdint>
#include <memory>
#include <mutex>

#include "types/values/ZEMtype.h"
#include "zem/net/ZEMioDescriptor.h"

namespace orbel {

class OpenDescriptor {
 public:
  explicit OpenDescriptor(std::unique_ptr<ZEMioDescriptor> descriptor) : io(std::move(descriptor)) {}

  /// Registers a wait that resumes the thread. False when there is nothing to wait for.
  [[nodiscard]] bool select(ZEMioMode mode, ZEMthread* thread);

  /// Ends the waits in the directions `withdrawn`, or all of them if nothing stays open, and closes.
  void close(uint32_t directions, uint32_t withdrawn);

  const std::unique_ptr<ZEMioDescriptor> io;

 private:
  /// Waits are filed under the system's number, so none may be made or ended once that can be reused.
  /// Ending one can start a direct call, which may come back here.
  std::recursive_mutex closing_;
  uint32_t closedDirections_ = 0;
};

/// Gives the new ID. They count from 1 and are not reused.
uint32_t addIOdescriptor(std::unique_ptr<ZEMioDescriptor> descriptor);

enum class Lookup { Keep, Remove };

/// Null for an ID that is unknown or of the wrong kind.
std::shared_ptr<OpenDescriptor> lookupIOdescriptor(const ZEMtype& id, Lookup lookup = Lookup::Keep);

}  // namespace orbel
