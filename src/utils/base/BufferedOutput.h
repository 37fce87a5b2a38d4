#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "utils/base/write_fully.h"

namespace orbel {

/// Gathers output for a descriptor that it does not own. The first failed write fails it for good, so a
/// caller may write many pieces and test once. The destructor writes nothing: end with `flush`.
class BufferedOutput {
 public:
  explicit BufferedOutput(int descriptor = STDOUT_FILENO) : descriptor_(descriptor) {}

  BufferedOutput& operator<<(std::string_view bytes) {
    pending_ += bytes;
    if (pending_.size() >= kFlushSize) drain();
    return *this;
  }
  BufferedOutput& operator<<(char byte) { return *this << std::string_view(&byte, 1); }

  /// Whether everything so far has arrived.
  [[nodiscard]] bool flush() {
    drain();
    return ok_;
  }

  /// Whether no write has failed yet.
  bool ok() const { return ok_; }

  /// The bytes that the descriptor has accepted.
  size_t written() const { return written_; }

  /// The errno of the write that failed, or 0.
  int error() const { return error_; }

 private:
  static constexpr size_t kFlushSize = 65536;

  void drain() {
    errno = 0;
    const size_t count = ok_ ? writeFully(descriptor_, pending_) : 0;
    written_ += count;
    if (ok_ && count != pending_.size()) {
      ok_ = false;
      error_ = errno != 0 ? errno : ENOSPC;
    }
    pending_.clear();
  }

  int descriptor_;
  std::string pending_;
  size_t written_ = 0;
  bool ok_ = true;
  int error_ = 0;
};

}  // namespace orbel
