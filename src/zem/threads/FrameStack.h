#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace orbel {

/// The memory of one thread's frames: a call takes a block from the top, and its return gives the block
/// back. Frames point at each other and code holds the addresses of their cells, so a block never moves:
/// the stack grows by chunks, each of them memory of its own, and never by copying.
///
/// A block may be given back before those above it, as when frames are made innermost first: it is then
/// only marked, and its memory is taken again once every block above it has been given back too.
///
/// The first frames go into room within the stack itself, so that a thread of one frame, as a burst of
/// messages makes, takes no memory of its own for it. The chunks that the calls beyond need come from, and
/// go back to, memory kept by the kernel thread for the purpose.
///
/// Frames, and the room within the stack, take whole cache lines of their own: the threads of different
/// kernel threads are often made one after the other on one of them, and a method that writes its locals
/// in a loop would otherwise slow down every other that shares a line with them.
class FrameStack {
 public:
  /// Blocks, and so their addresses, are multiples of this.
  static constexpr size_t kGrain = 16;
  /// The room within the stack: a frame and its locals, up to a dozen or so.
  static constexpr size_t kRoomBytes = 384;

  FrameStack() : base_(room()), top_(base_), end_(base_ + kRoomBytes) { poison(base_, kRoomBytes); }
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;
  /// Every block must have been given back.
  ~FrameStack() {
    if (chunk_ != nullptr || spare_ != nullptr) [[unlikely]]
      releaseChunks();
    unpoison(room(), kRoomBytes);
  }

  /// A block of at least `bytes`, aligned to kGrain, whose content is undefined.
  void* take(size_t bytes) {
    const size_t needed = sizeof(Block) + roundUp(bytes);
    if (static_cast<size_t>(end_ - top_) < needed) [[unlikely]]
      grow(needed);
    auto* const block = reinterpret_cast<Block*>(top_);
    unpoison(block, needed);
    block->below = last_;
    block->bytes = static_cast<uint32_t>(needed - sizeof(Block));
    block->given = false;
    last_ = block;
    top_ += needed;
    return block + 1;
  }

  /// Gives back a block that take gave.
  void give(void* memory) {
    Block* const block = static_cast<Block*>(memory) - 1;
    poison(memory, block->bytes);
    if (block != last_) [[unlikely]] {
      block->given = true;
      ++marked_;
      return;
    }
    drop();
    if (marked_ != 0) [[unlikely]]
      dropMarked();
  }

  /// Lets the heap have every chunk that holds no block, as memory runs short.
  void trim();

 private:
  struct Chunk;
  struct alignas(kGrain) Block {
    Block* below;    ///< the block taken before this one, null for the first
    uint32_t bytes;  ///< after the header
    bool given;      ///< given back while a later block was still taken
  };

  static constexpr size_t roundUp(size_t bytes) { return (bytes + kGrain - 1) / kGrain * kGrain; }

  /// Moves on to a chunk with room for `needed` bytes.
  void grow(size_t needed);
  /// Takes the top block off.
  void drop() {
    top_ = reinterpret_cast<std::byte*>(last_);
    last_ = last_->below;
    poison(top_, sizeof(Block));
    if (top_ == base_ && chunk_ != nullptr) [[unlikely]]
      leaveChunk();
  }
  void dropMarked();
  void releaseChunks();
  static Chunk* makeChunk(size_t total);
  static void keepChunk(Chunk* chunk);

  /// Builds that look for uses of freed memory see a use of a frame's memory after its return.
  static void poison(const void* memory, size_t bytes);
  static void unpoison(const void* memory, size_t bytes);
  /// After the chunk's last block has gone, the chunk below becomes the top one again.
  void leaveChunk();

  static constexpr size_t kLine = 64;

  /// The first whole cache line of room_.
  std::byte* room() {
    const auto address = reinterpret_cast<uintptr_t>(room_);
    return room_ + ((kLine - address % kLine) % kLine);
  }

  Chunk* chunk_ = nullptr;  ///< where the top block is; null for the room within the stack
  Chunk* spare_ = nullptr;  ///< an empty chunk kept above it, so that calls across a boundary cost nothing
  std::byte* base_;
  std::byte* top_;
  std::byte* end_;
  Block* last_ = nullptr;
  uint32_t marked_ = 0;  ///< blocks given back that are still below the top
  alignas(kGrain) std::byte room_[kRoomBytes + kLine - kGrain];
};

#if defined(__SANITIZE_ADDRESS__)
inline void FrameStack::poison(const void* memory, size_t bytes) { ASAN_POISON_MEMORY_REGION(memory, bytes); }
inline void FrameStack::unpoison(const void* memory, size_t bytes) {
  ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
}
#else
inline void FrameStack::poison(const void*, size_t) {}
inline void FrameStack::unpoison(const void*, size_t) {}
#endif

}  // namespace orbel
