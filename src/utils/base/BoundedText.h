#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orbel {

/// Builds a terminated text in a caller's buffer, and cuts what does not fit.
class BoundedText {
 public:
  BoundedText(char* buffer, size_t size) : buffer_(buffer), size_(size) { terminate(); }

  BoundedText& operator<<(std::string_view text) {
    std::copy_n(text.data(), std::min(text.size(), room()), buffer_ + length());
    return grow(text.size());
  }
  BoundedText& operator<<(char character) { return repeat(character, 1); }

  BoundedText& repeat(char character, size_t count) {
    std::fill_n(buffer_ + length(), std::min(count, room()), character);
    return grow(count);
  }

  size_t length() const { return std::min(uncutLength_, capacity()); }
  size_t uncutLength() const { return uncutLength_; }
  bool wasCut() const { return uncutLength_ >= size_; }

  /// Stores the length where one is asked for, and returns the buffer.
  char* finish(uint32_t* lengthOut) const {
    if (lengthOut != nullptr) *lengthOut = static_cast<uint32_t>(length());
    return buffer_;
  }

 private:
  size_t capacity() const { return size_ > 0 ? size_ - 1 : 0; }
  size_t room() const { return capacity() - length(); }

  BoundedText& grow(size_t count) {
    uncutLength_ += count;
    terminate();
    return *this;
  }

  void terminate() {
    if (size_ > 0) buffer_[length()] = '\0';
  }

  char* buffer_;
  size_t size_;
  size_t uncutLength_ = 0;
};

}  // namespace orbel
