#pragma once

#include <bit>
#include <cstddef>

#include "types/values/ZEMtype.h"

namespace orbel {

/// A growing row of values that never move. The first few lie in the object itself, the others in blocks
/// that each make the row four times as long, so finding a cell takes constant time.
class StableCells {
 public:
  StableCells() = default;
  StableCells(const StableCells&) = delete;
  StableCells& operator=(const StableCells&) = delete;
  ~StableCells();

  size_t size() const { return size_; }

  ZEMtype& operator[](size_t index) {
    if (index < kInlineCells) return inline_[index];
    const int block = blockOf(index);
    return blocks_[block][index - firstIndexOf(block)];
  }
  const ZEMtype& operator[](size_t index) const { return const_cast<StableCells&>(*this)[index]; }

  /// Adds a nil cell.
  ZEMtype& append() { return size_ < kInlineCells ? inline_[size_++] : appendToBlock(); }
  void removeLast() { (*this)[--size_].releaseValue(); }

 private:
  static constexpr int kGrowthBits = 2;
  static constexpr size_t kInlineCells = size_t{1} << kGrowthBits;
  /// Enough for more cells than fit into memory.
  static constexpr int kMaxBlocks = 20;

  static int blockOf(size_t index) { return (static_cast<int>(std::bit_width(index)) - 1) / kGrowthBits - 1; }
  static constexpr size_t firstIndexOf(int block) { return kInlineCells << (block * kGrowthBits); }

  ZEMtype& appendToBlock();
  void addBlock();

  size_t size_ = 0;
  int blockCount_ = 0;
  ZEMtype** blocks_ = nullptr;
  ZEMtype inline_[kInlineCells];
};

}  // namespace orbel
