#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orbel {

/// Finds the numbers of entries by a 32-bit code, which several may share. An open-addressed table that is
/// at most half full. Its speed is that of the cache, so its cells are small and consecutive codes start
/// in neighbouring cells.
class EntryIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  /// The first number under this code that `matches`, or kNone.
  template <class Predicate>
  uint32_t find(uint32_t code, Predicate matches) const {
    size_t i = startOf(code);
    while (cells_[i].number != kNone && !(cells_[i].code == code && matches(cells_[i].number))) i = next(i);
    return cells_[i].number;
  }

  void insert(uint32_t code, uint32_t number) {
    if (++size_ * 2 > cells_.size()) grow();
    place({code, number});
  }

  /// The number must have been inserted under this code.
  void erase(uint32_t code, uint32_t number) {
    size_t hole = startOf(code);
    while (cells_[hole].number != number) hole = next(hole);
    for (size_t i = next(hole); cells_[i].number != kNone; i = next(i)) {
      if (wrap(i - startOf(cells_[i].code)) < wrap(i - hole)) continue;
      cells_[hole] = cells_[i];
      hole = i;
    }
    cells_[hole] = {};
    --size_;
  }

 private:
  struct Cell {
    uint32_t code = 0;
    uint32_t number = kNone;
  };

  static constexpr int kInitialBits = 7;
  static constexpr uint32_t kNeighbours = 16;
  /// 2^64 divided by the golden ratio, which spreads consecutive numbers evenly.
  static constexpr uint64_t kSpread = 0x9E3779B97F4A7C15;

  size_t wrap(size_t i) const { return i & (cells_.size() - 1); }
  size_t next(size_t i) const { return wrap(i + 1); }
  size_t startOf(uint32_t code) const {
    return wrap((code / kNeighbours * kSpread >> (64 - bits_)) + code % kNeighbours);
  }

  void place(Cell cell) {
    size_t i = startOf(cell.code);
    while (cells_[i].number != kNone) i = next(i);
    cells_[i] = cell;
  }

  void grow() {
    const std::vector<Cell> old = std::exchange(cells_, std::vector<Cell>(size_t{1} << ++bits_));
    for (const Cell& cell : old) {
      if (cell.number != kNone) place(cell);
    }
  }

  int bits_ = kInitialBits;
  size_t size_ = 0;
  std::vector<Cell> cells_ = std::vector<Cell>(size_t{1} << kInitialBits);
};

}  // namespace orbel
