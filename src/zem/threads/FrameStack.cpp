#include "zem/threads/FrameStack.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "zem/objects/BlockCache.h"

namespace orbel {

/// A chunk's blocks follow its header. Chunks are whole cache lines, so that the frames of threads that run
/// on different kernel threads at once never share one.
struct alignas(FrameStack::kGrain) FrameStack::Chunk {
  Chunk* below;         ///< the chunk that was the top one before this one; null for the room
  std::byte* topBelow;  ///< where the top was there
  size_t bytes;         ///< after the header
  std::byte* base() { return reinterpret_cast<std::byte*>(this + 1); }
};

namespace {

constexpr std::align_val_t kLineAlignment{64};

/// The chunks that calls need beyond the room within the stack have this size, unless a frame needs more,
/// and are kept for reuse.
constexpr size_t kChunkBytes = 16384;

void releaseChunk(void* chunk) { ::operator delete(chunk, kLineAlignment); }

using KeptChunks = BlockCache<1, releaseChunk>;

}  // namespace

void FrameStack::releaseChunks() {
  if (spare_ != nullptr) keepChunk(std::exchange(spare_, nullptr));
  while (chunk_ != nullptr) keepChunk(std::exchange(chunk_, chunk_->below));
}

void FrameStack::grow(size_t needed) {
  Chunk* next = nullptr;
  if (spare_ != nullptr && spare_->bytes >= needed) {
    next = std::exchange(spare_, nullptr);
  } else {
    next = makeChunk(std::max(kChunkBytes, (sizeof(Chunk) + needed + kLine - 1) / kLine * kLine));
  }
  next->below = chunk_;
  next->topBelow = top_;
  chunk_ = next;
  base_ = top_ = next->base();
  end_ = base_ + next->bytes;
}

void FrameStack::dropMarked() {
  while (last_ != nullptr && last_->given) {
    --marked_;
    drop();
  }
}

void FrameStack::leaveChunk() {
  Chunk* const empty = chunk_;
  if (spare_ != nullptr) keepChunk(spare_);
  spare_ = empty;
  chunk_ = empty->below;
  top_ = empty->topBelow;
  base_ = chunk_ != nullptr ? chunk_->base() : room();
  end_ = chunk_ != nullptr ? base_ + chunk_->bytes : base_ + kRoomBytes;
}

void FrameStack::trim() {
  if (spare_ == nullptr) return;
  unpoison(spare_->base(), spare_->bytes);
  releaseChunk(std::exchange(spare_, nullptr));
}

FrameStack::Chunk* FrameStack::makeChunk(size_t total) {
  void* memory = total == kChunkBytes ? KeptChunks::take(0) : nullptr;
  if (memory == nullptr) memory = ::operator new(total, kLineAlignment);
  auto* const chunk = static_cast<Chunk*>(memory);
  chunk->bytes = total - sizeof(Chunk);
  poison(chunk->base(), chunk->bytes);
  return chunk;
}

void FrameStack::keepChunk(Chunk* chunk) {
  unpoison(chunk->base(), chunk->bytes);
  const bool kept = sizeof(Chunk) + chunk->bytes == kChunkBytes && KeptChunks::keep(0, chunk);
  if (!kept) releaseChunk(chunk);
}

}  // namespace orbel
