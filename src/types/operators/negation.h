#pragma once

#include <cstdint>

#include "types/values/ZEMtype.h"

namespace orbel {

/// The language's unary minus: zero less the value, after pointers. A 64-bit, floating or fixed number
/// keeps its kind. Any other takes the kind of the cell that receives it, where that is int64 (also for
/// uint64), float or double, and else becomes int32. What is no number is a bad pair.
ZEMtype negated(const ZEMtype& operand, uint32_t destinationTag = ZEM_NIL);

}  // namespace orbel
