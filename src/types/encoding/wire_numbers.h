#pragma once

// Floating and fixed-point numbers travel as text, always in the "C" locale: as "%g" gives it when
// that reads back exactly, and otherwise as the shortest text that does.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "types/values/ZEMtype.h"

namespace orbel {

inline constexpr char kWireNumberEnd = ' ';

/// The reader looks no further than this for the end of a number.
inline constexpr size_t kMaxWireNumberSize = 512;

/// The text of a float, double or fixed value, without its end. A fixed value is rounded to 500
/// digits, and has no text when it lies outside the range of a double, where it could not be read.
std::optional<std::string> wireNumberText(const ZEMtype& number);

/// A value of one of those three kinds; none when the text does not start with a number.
std::optional<ZEMtype> wireNumberFromText(uint32_t tag, std::string_view text);

}  // namespace orbel
