#pragma once

#include <string_view>

namespace orbel {

/// Whether the two are equal, in a time that depends on their lengths alone, so that a secret compared
/// with a guess tells nothing about where they differ.
inline bool equalInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile int difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace orbel
