#include "zem/threads/ZEMinvocationFrame.h"

#include <utility>

// The next frame in this memory starts its locals anew, so only what a cell owns needs to go; once the
// interpreter has read the method, it knows the few cells that may own anything.
void ZEMinvocationFrame::clearLocals() {
  auto* const cells = static_cast<std::byte*>(threadStack);
  const auto clear = [](ZEMtype& cell) {
    if (!orbel::kSelfContainedKinds.contains(cell.type)) cell.releaseValue();
  };
  if (method->hasCodeCache.load(std::memory_order_acquire) && method->codeCache->owningLocals) {
    for (const uint32_t offset : *method->codeCache->owningLocals)
      clear(*reinterpret_cast<ZEMtype*>(cells + offset));
    return;
  }
  for (size_t offset = 0; offset < threadStackSize; offset += sizeof(ZEMtype))
    clear(*reinterpret_cast<ZEMtype*>(cells + offset));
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
