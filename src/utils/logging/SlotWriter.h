#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

namespace orbel {

inline void reportTruncatedLength(size_t length, size_t room) {
  std::fprintf(stderr, "TRUNCATED LENGTH %zu to %zu\n", length, room);
}

/// Assembles a record from its pieces, and never passes the end of the area. For the statistics it
/// counts the pieces, and how many of them began where the one before had ended.
class SlotWriter {
 public:
  explicit SlotWriter(std::span<char> area, size_t maxPieces = std::numeric_limits<size_t>::max())
      : area_(area), maxPieces_(maxPieces) {}

  size_t used() const { return used_; }
  size_t room() const { return area_.size() - used_; }
  char* position() const { return area_.data() + used_; }
  std::string_view written() const { return {area_.data(), used_}; }

  size_t merges() const { return merges_; }
  size_t mergedPieces() const { return pieces_ - merges_; }

  /// Adds bytes that lie elsewhere, cut to the room.
  void copy(std::string_view bytes) {
    bytes = bytes.substr(0, room());
    std::copy_n(bytes.data(), bytes.size(), position());
    addPiece(bytes);
  }

  /// Adds text that was just rendered, or nothing if it does not fit.
  void render(std::string_view text) {
    if (text.size() > room()) return;
    std::copy_n(text.data(), text.size(), position());
    commit(text.size());
  }

  /// Adds the bytes that the caller has put at `position()`.
  void commit(size_t length) { addPiece({position(), length}); }

  /// Keeps the last bytes of the area out of reach of everything but `finish`, so that an ending fits
  /// however long the rest is.
  void holdBack(size_t bytes) {
    held_ = std::min(bytes, room());
    area_ = area_.first(area_.size() - held_);
  }

  /// Adds the ending, which may use what was held back.
  void finish(std::string_view bytes) {
    area_ = {area_.data(), area_.size() + std::exchange(held_, 0)};
    copy(bytes);
  }

  /// Ends the last piece with a zero byte.
  void terminate() {
    if (room() > 0) area_[used_++] = '\0';
  }

 private:
  void addPiece(std::string_view source) {
    if (source.empty()) return;
    if (pieces_ == maxPieces_) {
      std::fprintf(stderr, "Too many elements: %zu\n", pieces_);
      return;
    }
    ++pieces_;
    if (source.data() == lastEnd_) ++merges_;
    lastEnd_ = source.data() + source.size();
    used_ += source.size();
  }

  std::span<char> area_;
  size_t maxPieces_;
  size_t held_ = 0;
  size_t used_ = 0;
  size_t pieces_ = 0;
  size_t merges_ = 0;
  const char* lastEnd_ = nullptr;
};

}  // namespace orbel
