#pragma once

// How the built-ins of this folder read their arguments. A wrong kind never ends the thread: each
// built-in has a failure result for it.

#include <cstdint>
#include <optional>

#include "types/values/ZEMtype.h"
#include "zem/objects/ZEMbuiltinNode.h"

namespace orbel {

/// The low 32 bits of an integer or a truncated floating number; 0 for any other kind.
inline uint32_t numericArgument(const ZEMtype& value) {
  return kScalarKinds.contains(value.type) ? static_cast<uint32_t>(value.toNumber<int64_t>()) : 0;
}

/// A descriptor ID, count or offset, which is an integer of at most 32 bits.
inline std::optional<int64_t> smallInteger(const ZEMtype& value) {
  if (!TagSet(ZEM_INT32, ZEM_UINT32, ZEM_UINT16, ZEM_UINT8).contains(value.type)) return std::nullopt;
  return value.toNumber<int64_t>();
}

inline constexpr int32_t kFailureResult = -1;

/// Ends a built-in with its result.
inline int finishWith(ZEMtype& result, ZEMtype value) {
  result = std::move(value);
  return ZEM_BUILTIN_DONE;
}

}  // namespace orbel
