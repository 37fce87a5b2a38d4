#pragma once

#include <type_traits>

namespace orbel {

/// Writes an output argument that the caller may have left null.
template <typename T>
void setIfWanted(T* output, std::type_identity_t<T> value) {
  if (output != nullptr) *output = value;
}

}  // namespace orbel
