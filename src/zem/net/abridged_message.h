#pragma once

// A message that the memory at hand cannot hold is still read through, so that the connection stays in
// step with the frames after it, and what it says of itself is kept: its long strings and numbers read as
// nil, and all else as sent. A receiver can then refuse the request it carries, to the sender it names.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "types/values/ZEMtype.h"

namespace orbel {

/// Strings and number texts up to this long are kept.
inline constexpr uint32_t kAbridgedStringBytes = 64 << 10;

/// Plain bytes of an encoding, in order.
class PlainBytes {
 public:
  virtual ~PlainBytes() = default;
  [[nodiscard]] virtual bool read(std::span<char> bytes) = 0;
  [[nodiscard]] virtual bool skip(uint64_t count) = 0;
};

/// Bytes already in memory.
class MemoryBytes final : public PlainBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  bool read(std::span<char> bytes) override;
  bool skip(uint64_t count) override;

 private:
  std::string_view bytes_;
};

/// The value of an encoding, version word included, with each string or number text longer than
/// kAbridgedStringBytes read as nil; null when the bytes are no encoding of version 1. The long strings
/// are skipped, not held.
std::unique_ptr<ZEMtype> decodeAbridged(PlainBytes& bytes);

}  // namespace orbel
