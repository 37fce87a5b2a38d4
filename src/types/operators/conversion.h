#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "types/values/ZEMfixed.h"
#include "types/values/ZEMtype.h"

// Conversions between the numeric kinds. None of them is undefined for any input.
namespace orbel {

/// Toward zero. A NaN and what does not fit give the lowest value.
template <class Signed, class Floating>
Signed truncated(Floating number) {
  constexpr Signed kLowest = std::numeric_limits<Signed>::min();
  constexpr auto kBound = -static_cast<Floating>(kLowest);
  return number > -kBound && number < kBound ? static_cast<Signed>(number) : kLowest;
}

/// Integers keep their low bits. A floating number is truncated, in 64 bits unless it is to be an int32.
template <class To, class From>
To convertNumber(From number) {
  if constexpr (std::is_floating_point_v<To> || std::is_integral_v<From>) {
    return static_cast<To>(number);
  } else if constexpr (std::is_same_v<To, int32_t>) {
    return truncated<int32_t>(number);
  } else {
    constexpr uint64_t kTopBit = uint64_t{1} << 63;
    constexpr auto kTop = static_cast<From>(kTopBit);
    if (std::is_same_v<To, uint64_t> && number >= kTop)
      return static_cast<To>(truncated<int64_t>(number - kTop) | kTopBit);
    return static_cast<To>(truncated<int64_t>(number));
  }
}

/// The number in a value that is not a pointer; 0 when it holds none.
template <class T>
T numberAs(const ZEMtype& number) {
  switch (number.type) {
    case ZEM_INT32:
      return convertNumber<T>(number.value.i);
    case ZEM_INT64:
      return convertNumber<T>(number.value.i64);
    case ZEM_UINT64:
      return convertNumber<T>(number.value.ui64);
    case ZEM_UINT32:
    case ZEM_UINT16:
    case ZEM_UINT8:
      return convertNumber<T>(number.value.ui);
    case ZEM_FLOAT:
      return convertNumber<T>(number.value.f);
    case ZEM_DOUBLE:
      return convertNumber<T>(number.value.df);
    case ZEM_FIXED:
      if constexpr (std::is_floating_point_v<T>) return static_cast<T>(number.asFixed().toDouble());
      return static_cast<T>(number.asFixed().toInt64());
    default:
      return 0;
  }
}

/// The number in a value that is not a pointer, with its own sign; zero when it holds none.
ZEMfixed numberAsFixed(const ZEMtype& number);

}  // namespace orbel
