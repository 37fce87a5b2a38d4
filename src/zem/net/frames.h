#pragma once

// A frame is a 32-bit big-endian length and that many bytes. These work on blocking and non-blocking
// descriptors alike, and go on after a signal unless a stop is requested. The optional `error` receives
// that of a failed descriptor operation.

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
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

/// A body that the memory at hand cannot hold. Its bytes are still the next on the descriptor, so that
/// the frames after it can be read once they have been taken, with readFramePiece.
struct UnheldBody {
  /// The first bytes, read before memory ran out.
  std::string start;
  /// How many bytes follow them.
  uint64_t rest = 0;
};

/// None at the end of the data, on an error, past the limits, or on a stop request before the header has
/// fully arrived. A body that cannot be held fails the read with ENOMEM; when `unheld` is given it then
/// receives what was read of it, and otherwise the rest is left unread.
std::optional<std::string> readFrameBytes(ZEMioDescriptor& descriptor, FrameWait wait, int32_t* error,
                                          const FrameLimits& limits = {}, UnheldBody* unheld = nullptr);

/// The same, as a binary string.
std::optional<ZEMstring> readFrame(ZEMioDescriptor& descriptor, FrameWait wait, int32_t* error,
                                   const FrameLimits& limits = {});

/// The next `length` bytes of a body that readFrame could not hold, waited for as the rest of a body is.
[[nodiscard]] bool readFramePiece(ZEMioDescriptor& descriptor, FrameWait wait, int32_t* error,
                                  const FrameLimits& limits, std::span<char> piece);

}  // namespace orbel
