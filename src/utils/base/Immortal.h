#pragma once

#include <utility>

namespace orbel {

/// A static object that is never destroyed, because detached threads may use it during exit.
template <typename T>
union Immortal {
  template <typename... Arguments>
  constexpr explicit Immortal(Arguments&&... arguments) : value(std::forward<Arguments>(arguments)...) {}
  constexpr ~Immortal() {}

  T value;
};

}  // namespace orbel
