#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace orbel {

/// A number with its bytes in the opposite order.
template <typename T>
requires std::is_arithmetic_v<T>
constexpr T byteSwapped(T value) {
  if constexpr (sizeof(T) == 8) return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
  if constexpr (sizeof(T) == 4) return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
  if constexpr (sizeof(T) == 2) return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
  return value;
}

/// Converts a number between the host's byte order and `order`, in either direction.
template <typename T>
constexpr T inByteOrder(T value, std::endian order) {
  return order == std::endian::native ? value : byteSwapped(value);
}

/// Appends a number, as wide as its type, for a ByteCursor of the same order to read.
template <typename T>
void appendNumber(std::string& bytes, T value, std::endian order = std::endian::big) {
  value = inByteOrder(value, order);
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

/// Reads bytes that came from outside. A read past the end gives zero or an empty view and fails the
/// cursor for good, so a parser may read several fields and test `ok()` once. Nothing need be aligned.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view bytes, std::endian order = std::endian::big)
      : bytes_(bytes), order_(order) {}

  bool ok() const { return ok_; }
  size_t position() const { return position_; }
  size_t remaining() const { return bytes_.size() - position_; }
  bool atEnd() const { return remaining() == 0; }

  /// The unread bytes, which stay unread.
  std::string_view rest() const { return {bytes_.data() + position_, remaining()}; }

  void fail() {
    ok_ = false;
    position_ = bytes_.size();
  }

  /// Moves to an offset from the start.
  ByteCursor& seek(uint64_t offset) {
    if (ok_ && offset <= bytes_.size()) {
      position_ = offset;
    } else {
      fail();
    }
    return *this;
  }

  std::string_view bytes(uint64_t count) {
    if (count > remaining()) {
      fail();
      return {};
    }
    const std::string_view taken(bytes_.data() + position_, count);
    position_ += count;
    return taken;
  }

  void skip(uint64_t count) { bytes(count); }

  template <typename T>
  T number() {
    T value{};
    if (const auto raw = bytes(sizeof value); !raw.empty()) std::memcpy(&value, raw.data(), sizeof value);
    return inByteOrder(value, order_);
  }

  uint8_t u8() { return number<uint8_t>(); }
  uint16_t u16() { return number<uint16_t>(); }
  uint32_t u32() { return number<uint32_t>(); }
  uint64_t u64() { return number<uint64_t>(); }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
  std::endian order_;
  bool ok_ = true;
};

}  // namespace orbel
