#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>

#include "decimal/errors.h"

namespace orbel::decimal {

/// Memory for intermediate results, kept from one use to the next.
template <class T>
class ScratchArray {
 public:
  /// Room for `count` elements; what the array held is lost. `operation` is named when memory runs out.
  std::span<T> take(size_t count, const char* operation) {
    if (count > capacity_) {
      elements_.reset(new (std::nothrow) T[count]);
      if (elements_ == nullptr) outOfMemory(operation);
      capacity_ = count;
    }
    return {elements_.get(), count};
  }

 private:
  std::unique_ptr<T[]> elements_;
  size_t capacity_ = 0;
};

}  // namespace orbel::decimal
