#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace orbel {

/// Writes on through short writes and signals. Returns the bytes written, which are too few only after
/// an error or once `giveUp()` holds. Safe in a signal handler.
template <typename Predicate>
size_t writeFully(int descriptor, std::string_view bytes, Predicate giveUp) {
  size_t written = 0;
  while (written < bytes.size() && !giveUp()) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  return written;
}

inline size_t writeFully(int descriptor, std::string_view bytes) {
  return writeFully(descriptor, bytes, [] { return false; });
}

}  // namespace orbel
