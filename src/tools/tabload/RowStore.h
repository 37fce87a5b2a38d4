#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orbel {

/// All rows of a table in one arena, which is about as large as their CSV text: for each row a byte with
/// its number of cells, then the cells, each ended by a zero byte.
class RowStore {
 public:
  /// Reads the rows back in order. Adding a row invalidates it.
  class Cursor {
   public:
    explicit Cursor(const RowStore& store) : position_(store.arena_.data()) {}

    /// Fills `cells` with the next row, which must exist and fit. Cells that it lacks become empty.
    void next(std::span<std::string_view> cells) {
      const auto count = static_cast<uint8_t>(*position_++);
      for (std::string_view& cell : cells.first(count)) {
        cell = position_;
        position_ += cell.size() + 1;
      }
      std::fill(cells.begin() + count, cells.end(), std::string_view());
    }

   private:
    const char* position_;
  };

  /// At most 255 cells, none with a zero byte.
  void add(std::span<const std::string_view> cells) {
    arena_ += static_cast<char>(cells.size());
    for (const std::string_view cell : cells) arena_.append(cell) += '\0';
    ++size_;
  }

  uint32_t size() const { return size_; }

 private:
  std::string arena_;
  uint32_t size_ = 0;
};

}  // namespace orbel
