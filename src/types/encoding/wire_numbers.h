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

/// The reader looks no further than this for the end of a float or a double.
inline constexpr size_t kMaxWireNumberSize = 512;

/// The text of a float, double or fixed value, without its end. A fixed value keeps every digit, in a
/// text that is never much longer than its digits, however large or small the number.
std::optional<std::string> wireNumberText(const ZEMtype& number);

/// How far the reader looks for the end of a number of that kind. A fixed number's text may be as long
/// as its digits, and costs no more memory than the bytes that hold it.
size_t wireNumberReach(uint32_t tag);

/// A value of one of those three kinds; none when the text does not start with a number.
std::optional<ZEMtype> wireNumberFromText(uint32_t tag, std::string_view text);

}  // namespace orbel
