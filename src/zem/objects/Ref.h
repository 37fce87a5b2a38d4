#pragma once

#include "types/values/ZEMreferenceToData.h"

namespace orbel {

/// One reference on an object or a thread, or none.
template <class Object>
class Ref : public ZEMreferenceToData<Object> {
 public:
  Ref() : ZEMreferenceToData<Object>(nullptr) {}

  /// Adds a reference to an object that the caller keeps alive, or to none.
  explicit Ref(Object* object) : ZEMreferenceToData<Object>(object ? shared(object) : nullptr) {}

  Object* get() const { return this->storage(); }
  explicit operator bool() const { return this->storage_ != nullptr; }
};

}  // namespace orbel
