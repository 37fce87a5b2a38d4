#include "types/operators/conversion.h"

#include <string>

using orbel::numberAs;

ZEMfixed orbel::numberAsFixed(const ZEMtype& number) {
  switch (number.type) {
    case ZEM_FIXED:
      return number.asFixed();
    case ZEM_FLOAT:
    case ZEM_DOUBLE:
      return ZEMfixed(new ZEMfixedStorage(numberAs<double>(number)));
    case ZEM_UINT64:
      return ZEMfixed(new ZEMfixedStorage(std::to_string(number.value.ui64).c_str()));
    default:
      return ZEMfixed(new ZEMfixedStorage(numberAs<int64_t>(number)));
  }
}

ZEMtype ZEMtype::convertedTo(uint32_t numericKind) const {
  const ZEMtype& number = target();
  switch (numericKind) {
    case ZEM_INT64:
      return numberAs<int64_t>(number);
    case ZEM_UINT64:
      return numberAs<uint64_t>(number);
    case ZEM_UINT32:
      return numberAs<uint32_t>(number);
    case ZEM_UINT16:
      return numberAs<uint16_t>(number);
    case ZEM_UINT8:
      return numberAs<uint8_t>(number);
    case ZEM_FLOAT:
      return numberAs<float>(number);
    case ZEM_DOUBLE:
      return numberAs<double>(number);
    case ZEM_FIXED:
      return orbel::numberAsFixed(number);
    default:
      return numberAs<int32_t>(number);
  }
}

bool ZEMtype::isTrueOfAnyKind() const {
  const ZEMtype& tested = target();
  if (tested.type == ZEM_FIXED) return !tested.asFixed()->isZero();
  return tested.isNumeric() ? numberAs<double>(tested) != 0 : !tested.isNil();
}
