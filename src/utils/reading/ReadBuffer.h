#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

/// Input on its way to a parser: bytes arrive at `end` and are taken from `pos`.
struct ReadBuffer {
  static constexpr uint8_t kBorrowed = 0x1;  ///< The storage is not freed with the buffer.
  static constexpr uint8_t kFixed = 0x2;     ///< Nor are the bytes in it ever moved.

  explicit ReadBuffer(uint64_t size) : data(new char[size]), capacity(size) {}
  ReadBuffer(std::span<char> storage, uint8_t storageFlags)
      : data(storage.data()), capacity(storage.size()), flags(storageFlags) {}
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() {
    if (!(flags & (kBorrowed | kFixed))) delete[] data;
  }

  std::string_view unread() const { return {data + pos, end - pos}; }
  uint64_t room() const { return capacity - end; }

  /// Drops unread bytes and compacts. A parser that takes many small pieces advances `pos` itself and
  /// compacts once before the next read.
  void consume(uint64_t count) {
    pos += count;
    compact();
  }

  /// Moves the unread bytes to the front. A fixed buffer starts again only when it is empty.
  void compact() {
    if (pos == 0 || ((flags & kFixed) && pos != end)) return;
    std::memmove(data, data + pos, end - pos);
    end -= pos;
    pos = 0;
  }

  /// Moves the unread bytes to a storage of its own of the given size, which must hold them.
  void reallocate(uint64_t size) {
    char* const moved = new char[size];
    std::memcpy(moved, data + pos, end - pos);
    if (!(flags & (kBorrowed | kFixed))) delete[] data;
    data = moved;
    capacity = size;
    end -= pos;
    pos = 0;
    flags = 0;
  }

  char* data;
  uint64_t capacity;
  uint64_t end = 0;
  uint64_t pos = 0;
  uint8_t flags = 0;
};
