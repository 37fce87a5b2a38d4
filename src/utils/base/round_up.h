#pragma once

#include <cstdint>

namespace orbel {

/// `value` rounded up to a multiple of `unit`.
constexpr uint64_t roundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace orbel
