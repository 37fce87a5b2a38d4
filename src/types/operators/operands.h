#pragma once

#include <cstdint>
#include <type_traits>

#include "types/values/ZEMtype.h"

// Every operator has a generic form between two values, a typed form with a plain right operand (a C++
// number or a holder) and a reverse form with a plain left one. A plain operand acts as a value of its
// kind on the same side, so one template serves all three.
namespace orbel {

template <class T>
concept Value = std::is_same_v<T, ZEMtype>;

template <class T>
concept PlainOperand = PlainNumber<T> || kReferenceKinds.contains(kKindOf<T>);

template <class T>
concept ValueOrPlain = Value<T> || PlainOperand<T>;

/// Says which side was plain, since reports name it differently and a few pairs depend on it.
enum class Form : uint8_t { Generic, Typed, Reverse };

template <class Left, class Right>
inline constexpr Form kFormOf = !Value<Left>   ? Form::Reverse
                                : Value<Right> ? Form::Generic
                                               : Form::Typed;

inline const ZEMtype& asValue(const ZEMtype& operand) { return operand; }
template <PlainOperand T>
ZEMtype asValue(const T& operand) {
  return ZEMtype(operand);
}

/// ZEMbadType, with each side named as the form asks.
void reportBadPair(const char* operatorText, const ZEMtype& left, const ZEMtype& right, Form form,
                   uint32_t line = __builtin_LINE());

/// One ERROR record; unlike a bad pair, this never ends the process.
void reportZeroDivisor(const char* operatorText, uint32_t line = __builtin_LINE());

/// A fixed-point result that the decimal arithmetic refused, after its warning, as one of more digits
/// than an operation may lay out or with an exponent beyond 32 bits: one ERROR record. Language code then
/// ends with "noMemory", as when memory runs out, since the zero that stands in for the result would be
/// taken for the answer; elsewhere the caller goes on with that zero.
void reportRefusedFixed(const char* operatorText, uint32_t line = __builtin_LINE());

}  // namespace orbel
