#pragma once

// The frame of a method's values, for a client program that runs methods itself.

#include <memory>

#include "types/values/ZEMtype.h"
#include "zem/objects/ZEMinvocationData.h"

struct ZEMvalueFrame {
  std::unique_ptr<ZEMtype[]> values;
};

/// As many nil values as the method's stack size holds. Pass the frame to freeValueFrame.
[[nodiscard]] inline ZEMvalueFrame* allocateValueFrame(const ZEMinvocationData& method) {
  return new ZEMvalueFrame{std::make_unique<ZEMtype[]>(method.stackSize / sizeof(ZEMtype))};
}

/// Releases the values from last to first. The frame may be null, or have no values.
inline void freeValueFrame(ZEMvalueFrame* frame) { delete frame; }
