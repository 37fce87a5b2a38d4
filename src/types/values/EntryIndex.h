#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct ZEMassocEntry;

namespace orbel {

/// Finds assoc entries by a 32-bit code, which several may share. An open-addressed table that is at most
/// half full; it keeps the codes, so that a search visits only entries that have the one it looks for.
class EntryIndex {
 public:
  template <class Predicate>
  ZEMassocEntry* find(uint32_t code, Predicate matches) const {
    for (size_t i = startOf(code); cells_[i].entry != nullptr; i = next(i)) {
      if (cells_[i].code == code && matches(*cells_[i].entry)) return cells_[i].entry;
    }
    return nullptr;
  }

  void insert(uint32_t code, ZEMassocEntry* entry) {
    if (++size_ * 2 > cells_.size()) grow();
    place({code, entry});
  }

  /// The entry must have been inserted under this code.
  void erase(uint32_t code, const ZEMassocEntry* entry) {
    size_t hole = startOf(code);
    while (cells_[hole].entry != entry) hole = next(hole);
    for (size_t i = next(hole); cells_[i].entry != nullptr; i = next(i)) {
      if (distance(startOf(cells_[i].code), i) >= distance(hole, i))
        cells_[std::exchange(hole, i)] = cells_[i];
    }
    cells_[hole] = {};
    --size_;
  }

  /// In no particular order.
  template <class Visitor>
  void forEach(Visitor visit) const {
    for (const Cell& cell : cells_) {
      if (cell.entry != nullptr) visit(cell.entry);
    }
  }

 private:
  struct Cell {
    uint32_t code = 0;
    ZEMassocEntry* entry = nullptr;
  };

  static constexpr int kInitialBits = 7;
  /// 2^64 divided by the golden ratio, which spreads neighbouring codes evenly.
  static constexpr uint64_t kSpread = 0x9E3779B97F4A7C15;

  size_t startOf(uint32_t code) const { return code * kSpread >> (64 - bits_); }
  size_t next(size_t i) const { return (i + 1) & (cells_.size() - 1); }
  size_t distance(size_t from, size_t to) const { return (to - from) & (cells_.size() - 1); }

  void place(Cell cell) {
    size_t i = startOf(cell.code);
    while (cells_[i].entry != nullptr) i = next(i);
    cells_[i] = cell;
  }

  void grow() {
    const std::vector<Cell> old = std::exchange(cells_, std::vector<Cell>(size_t{1} << ++bits_));
    for (const Cell& cell : old) {
      if (cell.entry != nullptr) place(cell);
    }
  }

  int bits_ = kInitialBits;
  size_t size_ = 0;
  std::vector<Cell> cells_ = std::vector<Cell>(size_t{1} << kInitialBits);
};

}  // namespace orbel
