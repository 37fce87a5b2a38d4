#pragma once

// A frame is a 32-bit big-endian length and that many bytes. These work on blocking and non-blocking
// descriptors alike, and go on after a signal unless a stop is requested. The optional `error` receives
// that of a failed descriptor operation.

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "types/values/ZEMstring.h"
#include "zem/net/ZEMioDescriptor.h"

/// The handler of a frame reader's registration, which stays the reader's to delete.
bool ZEMconnectionReadReady(ZEMevent* event, void* argument);

namespace orbel {

/// How a reader waits for bytes.
enum class FrameWait {
  /// In ZEMwaitForIO, which meanwhile serves every other registration: for a program's only thread.
  SelectTable,
  /// On its own descriptor alone: for a thread that runs beside the one that serves the select table.
  Alone,
};

/// A frame leaves in one write, so holding it back for more bytes only delays it.
void sendFramesPromptly(ZEMioDescriptor& descriptor);

/// Writes nothing when the body's length does not fit the header.
[[nodiscard]] bool writeFrame(ZEMioDescriptor& descriptor, std::string_view body, int32_t* error);

/// What a reader takes from a peer.
struct FrameLimits {
  /// A header that states more fails the read at once, with EMSGSIZE.
  uint32_t longest = std::numeric_limits<uint32_t>::max();
  /// Past it the read fails, with ETIMEDOUT, even in the middle of a body. None waits as long as the peer
  /// takes.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

/// None at the end of the data, on an error, past the limits, or on a stop request before the header has
/// fully arrived.
std::optional<ZEMstring> readFrame(ZEMioDescriptor& descriptor, FrameWait wait, int32_t* error,
                                   const FrameLimits& limits = {});

}  // namespace orbel
