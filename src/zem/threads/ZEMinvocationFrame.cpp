#include "zem/threads/ZEMinvocationFrame.h"

#include <utility>

void ZEMinvocationFrame::clearEveryLocal() {
  auto* const cells = static_cast<ZEMtype*>(threadStack);
  for (ZEMtype* cell = cells; cell != cells + threadStackSize / sizeof(ZEMtype); ++cell) {
    if (!orbel::kSelfContainedKinds.contains(cell->type)) cell->releaseValue();
  }
}

void ZEMinvocationFrame::clearThisObject() {
  if (!thisObject.isOID()) return;
  if (borrowsObject_) {
    forget(thisObject);
    borrowsObject_ = false;
    return;
  }
  thisObject.releaseValue();
}

void ZEMinvocationFrame::ownName() {
  ZEMtype owned = thisMethod;
  forget(thisMethod);
  thisMethod.replace(std::move(owned));
  borrowsName_ = false;
}

void ZEMinvocationFrame::makeArgumentArray() {
  ZEMarray array;
  for (uint32_t index = 0; index < heldCount_; ++index) {
    array->elementForWrite(index).replace(std::move(held_[index]));
  }
  argv_.replace(std::move(array));
  dropHeld();
  arrayMade_ = true;
}

ZEMtype& ZEMinvocationFrame::argumentOfArray(uint16_t number) {
  ZEMtype& array = argv();
  if (!array.isArray()) array.initializeAsType(ZEM_ARRAY);  // code may have overwritten it
  return array.asArray()[number];
}
