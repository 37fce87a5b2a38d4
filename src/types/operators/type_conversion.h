#pragma once

#include <cstdint>

/// A declared type may carry this flag beside its tag; it is then checked only when the value is used.
inline constexpr uint32_t kLateCheckedTypeFlag = 0x100;

/// The bits of a conversion code.
enum ZEMconversionBit : uint8_t {
  kConversionIdentical = 0x01,
  kConversionAssignable = 0x02,
  kConversionCompatible = 0x04,  ///< Identical kinds, float with double, and most widenings of integers.
  kConversionChangesSign = 0x08,
  kConversionWidens = 0x10,
  kConversionNarrows = 0x20,
  kConversionImpossible = 0x40,
  kConversionDecidedLate = 0x80,  ///< A pointer, `any` or late-checked type is involved.
};

/// Classifies storing a value in a variable of a declared type. The compiler and the run-time checks share
/// it, so that they agree.
uint8_t typeConversionRule(uint32_t valueTag, uint32_t declaredTag);
