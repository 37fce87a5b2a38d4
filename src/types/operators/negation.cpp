#include "types/operators/negation.h"

#include "types/operators/arithmetic.h"

namespace orbel {

ZEMtype negated(const ZEMtype& operand, uint32_t destinationTag) {
  const ZEMtype& number = operand.target();
  if (TagSet(ZEM_INT64, ZEM_UINT64, ZEM_FLOAT, ZEM_DOUBLE, ZEM_FIXED).contains(number.type)) {
    ZEMtype result = ZEMtype::ofType(static_cast<int32_t>(number.type));
    return result -= number;
  }
  if (destinationTag == ZEM_INT64 || destinationTag == ZEM_UINT64) return int64_t{0} - number;
  if (destinationTag == ZEM_FLOAT) return 0.0F - number;
  if (destinationTag == ZEM_DOUBLE) return 0.0 - number;
  return int32_t{0} - number;
}

}  // namespace orbel
