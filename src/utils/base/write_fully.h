#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace orbel {

/// Waits until a descriptor that refused a write for want of room can take more. A signal ends the
/// wait early, so that the caller can look at its reasons to give up.
inline void awaitRoom(int descriptor) {
  pollfd wanted{descriptor, POLLOUT, 0};
  poll(&wanted, 1, -1);
}

/// Writes on through short writes, signals and a full non-blocking descriptor, whose reader sets the
/// pace. Returns the bytes written, which are too few only after an error or once `giveUp()` holds.
/// Safe in a signal handler.
template <typename Predicate>
size_t writeFully(int descriptor, std::string_view bytes, Predicate giveUp) {
  size_t written = 0;
  while (written < bytes.size() && !giveUp()) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      awaitRoom(descriptor);
      continue;
    }
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  return written;
}

inline size_t writeFully(int descriptor, std::string_view bytes) {
  return writeFully(descriptor, bytes, [] { return false; });
}

}  // namespace orbel
