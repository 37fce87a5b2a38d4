#include "types/operators/type_conversion.h"

#include "types/operators/pair_tables.h"
#include "types/values/ZEMmanifests.h"

namespace {

constexpr uint32_t kTagMask = 0xFF;

// clang-format off
/// Rows are declared types and columns value types; the cells are made of ZEMconversionBit.
constexpr orbel::PairTable<uint8_t> kScalarCodes({
    // i32  i64   u64   u32   u16   u8    float double
    {0x07, 0x22, 0x2A, 0x0E, 0x1A, 0x1A, 0x40, 0x40},  // int32
    {0x16, 0x07, 0x0E, 0x1E, 0x1E, 0x1E, 0x20, 0x20},  // int64
    {0x1E, 0x0E, 0x07, 0x16, 0x16, 0x16, 0x20, 0x20},  // uint64
    {0x0E, 0x2A, 0x22, 0x07, 0x12, 0x12, 0x40, 0x40},  // uint32
    {0x40, 0x40, 0x40, 0x40, 0x07, 0x40, 0x40, 0x40},  // uint16
    {0x40, 0x40, 0x40, 0x40, 0x40, 0x07, 0x40, 0x40},  // uint8
    {0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x07, 0x26},  // float
    {0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x16, 0x07},  // double
});
// clang-format on

bool isDecidedLate(uint32_t tag) {
  return (tag & kLateCheckedTypeFlag) != 0 || (tag & kTagMask) == ZEM_POINTER || (tag & kTagMask) == ZEM_ANY;
}

}  // namespace

uint8_t typeConversionRule(uint32_t valueTag, uint32_t declaredTag) {
  if (valueTag == declaredTag) return kConversionIdentical | kConversionAssignable | kConversionCompatible;
  if (declaredTag == ZEM_NIL) return kConversionAssignable;
  if (isDecidedLate(declaredTag) || isDecidedLate(valueTag))
    return kConversionDecidedLate | kConversionAssignable;
  if (declaredTag == ZEM_OID && valueTag == ZEM_NIL) return kConversionAssignable;
  if (orbel::kScalarKinds.contains(declaredTag) && orbel::kScalarKinds.contains(valueTag)) {
    return kScalarCodes.at(declaredTag, valueTag);
  }
  return kConversionImpossible;
}
