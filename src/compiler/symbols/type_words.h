#pragma once

// A type word is a value's tag together with the qualifiers of a declaration.

#include <cstdint>

#include "types/values/ZEMmanifests.h"

namespace orbel {

inline constexpr uint32_t kOptionalBit = 0x100;
inline constexpr uint32_t kVolatileBit = 0x200;
inline constexpr uint32_t kReadOnlyPointer = 0x1000 | ZEM_POINTER;

constexpr uint32_t tagOf(uint32_t typeWord) { return typeWord & 0xFF; }

/// Whether only the running program knows the kind of such a value.
constexpr bool isDynamic(uint32_t typeWord) {
  return (typeWord & kOptionalBit) != 0 || tagOf(typeWord) == ZEM_POINTER || tagOf(typeWord) == ZEM_ANY;
}

/// Whether such a value is promised to be a number of one kind.
constexpr bool isStaticNumber(uint32_t typeWord) {
  return !isDynamic(typeWord) && kNumericKinds.contains(tagOf(typeWord));
}

/// The type of a temporary that takes a copy of such a value.
constexpr uint32_t typeOfCopy(uint32_t typeWord) { return isDynamic(typeWord) ? ZEM_ANY : tagOf(typeWord); }

}  // namespace orbel
