#include "types/values/StableCells.h"

#include <new>

namespace orbel {

StableCells::~StableCells() {
  for (size_t index = kInlineCells; index < size_; ++index) (*this)[index].~ZEMtype();
  for (int block = 1; block < blockCount_; ++block) ::operator delete(blocks_[block]);
  ::operator delete(blocks_);
}

ZEMtype& StableCells::appendToBlock() {
  if (size_ == firstIndexOf(blockCount_)) addBlock();
  return *new (&(*this)[size_++]) ZEMtype;
}

// Blocks are left uninitialised, so the unused part of a large one costs no memory. The first block shares
// its allocation with the table of blocks.
void StableCells::addBlock() {
  const size_t bytes = (firstIndexOf(blockCount_ + 1) - firstIndexOf(blockCount_)) * sizeof(ZEMtype);
  void* block = nullptr;
  if (blockCount_ == 0) {
    blocks_ = static_cast<ZEMtype**>(::operator new(kMaxBlocks * sizeof(ZEMtype*) + bytes));
    block = blocks_ + kMaxBlocks;
  } else {
    block = ::operator new(bytes);
  }
  blocks_[blockCount_++] = static_cast<ZEMtype*>(block);
}

}  // namespace orbel
