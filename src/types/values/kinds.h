#pragma once

#include <cstdint>
#include <type_traits>

#include "types/values/ZEMmanifests.h"

class ZEMarray;
class ZEMassoc;
class ZEMfixed;
class ZEMnlm;
class ZEMoid;
class ZEMset;
class ZEMstring;

// Which kind of value a C++ type stands for.
namespace orbel {

template <class T>
concept PlainNumber = std::is_arithmetic_v<T> && sizeof(T) <= sizeof(uint64_t);

/// Types without a kind of their own (bool, char, short) count as int32.
template <PlainNumber T>
constexpr ZEMtypeTag kindOfNumber() {
  if (std::is_floating_point_v<T>) return sizeof(T) == sizeof(float) ? ZEM_FLOAT : ZEM_DOUBLE;
  if (sizeof(T) == sizeof(uint64_t)) return std::is_signed_v<T> ? ZEM_INT64 : ZEM_UINT64;
  if (std::is_same_v<T, uint32_t>) return ZEM_UINT32;
  if (std::is_same_v<T, uint16_t>) return ZEM_UINT16;
  return std::is_same_v<T, uint8_t> ? ZEM_UINT8 : ZEM_INT32;
}

/// ZEM_NIL for a type that stands for no kind.
template <class T>
inline constexpr ZEMtypeTag kKindOf = ZEM_NIL;
template <PlainNumber T>
inline constexpr ZEMtypeTag kKindOf<T> = kindOfNumber<T>();
template <>
inline constexpr ZEMtypeTag kKindOf<ZEMarray> = ZEM_ARRAY;
template <>
inline constexpr ZEMtypeTag kKindOf<ZEMassoc> = ZEM_ASSOC;
template <>
inline constexpr ZEMtypeTag kKindOf<ZEMfixed> = ZEM_FIXED;
template <>
inline constexpr ZEMtypeTag kKindOf<ZEMnlm> = ZEM_NLM;
template <>
inline constexpr ZEMtypeTag kKindOf<ZEMoid> = ZEM_OID;
template <>
inline constexpr ZEMtypeTag kKindOf<ZEMset> = ZEM_SET;
template <>
inline constexpr ZEMtypeTag kKindOf<ZEMstring> = ZEM_STRING;

/// The holders that a value keeps inside its payload.
template <class T>
concept PayloadHolder = kReferenceKinds.contains(kKindOf<T>) && kKindOf<T> != ZEM_SET;

}  // namespace orbel
