#include "zem/threads/ZEMinvocationFrame.h"

#include <new>
#include <utility>

#include "zem/objects/BlockCache.h"
#include "zem/objects/ZEMinvocationData.h"

namespace {

void releaseFrame(void* frame) { ::operator delete(frame); }

using KeptFrames = orbel::BlockCache<1, releaseFrame>;

void* allocateLocals(ZEMinvocationData* implementation) {
  return implementation->stackSize != 0 ? implementation->allocateFrame(implementation) : nullptr;
}

/// Shows what `owned` holds in `cell` without a reference of its own.
void borrow(ZEMtype& cell, const ZEMtype& owned) {
  cell.value = owned.value;
  cell.type = owned.type;
}

/// Makes a borrowing cell nil without touching what it showed.
void forget(ZEMtype& cell) {
  cell.value.ui64 = 0;
  cell.type = ZEM_NIL;
}

}  // namespace

ZEMinvocationFrame::ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                                       const ZEMstring& name, uint32_t count, ZEMarray arguments)
    : thisObject(std::move(target)),
      thisMethod(name),
      argc(count),
      method(implementation),
      level(foundLevel),
      threadStackSize(implementation->stackSize),
      threadStack(allocateLocals(implementation)),
      argv_(std::move(arguments)) {}

ZEMinvocationFrame::ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                                       const ZEMstring& name, ZEMtype* members, uint32_t count, bool take)
    : ZEMinvocationFrame(std::move(target), implementation, foundLevel, &name, members, count, take) {}

ZEMinvocationFrame::ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                                       const ZEMstring* name, ZEMtype* members, uint32_t count, bool take)
    : thisObject(std::move(target)),
      thisMethod(name != nullptr ? ZEMtype(*name) : ZEMtype()),
      argc(count),
      method(implementation),
      level(foundLevel),
      threadStackSize(implementation->stackSize),
      threadStack(allocateLocals(implementation)),
      heldCount_(count),
      arrayMade_(false) {
  for (uint32_t index = 0; index < count; ++index) {
    if (take) {
      new (&held_[index]) ZEMtype(std::move(members[index]));
    } else {
      new (&held_[index]) ZEMtype(members[index]);
    }
  }
}

ZEMinvocationFrame::ZEMinvocationFrame(const ZEMinvocationFrame& caller, ZEMinvocationData* implementation,
                                       uint32_t foundLevel, const ZEMstring& name, ZEMtype* members,
                                       uint32_t count, bool take, const ZEMtype* lastingName)
    : ZEMinvocationFrame(ZEMtype(), implementation, foundLevel,
                         lastingName != nullptr || sharesName(caller, name) ? nullptr : &name, members, count,
                         take) {
  borrow(thisObject, caller.thisObject);
  borrowsObject_ = true;
  if (lastingName != nullptr || sharesName(caller, name)) {
    borrow(thisMethod, lastingName != nullptr ? *lastingName : caller.thisMethod);
    borrowsName_ = true;
  }
}

// A method that calls itself names itself with the same storage as its caller.
bool ZEMinvocationFrame::sharesName(const ZEMinvocationFrame& caller, const ZEMstring& name) {
  return caller.thisMethod.isString() && caller.thisMethod.asString().storage() == name.storage();
}

ZEMinvocationFrame::~ZEMinvocationFrame() {
  if (threadStackSize != 0) method->freeFrame(method, threadStack);
  while (callerFrame) callerFrame = std::move(callerFrame->callerFrame);
  // Only the bits were the caller's, and the caller may be gone by now.
  if (borrowsObject_) forget(thisObject);
  if (borrowsName_) forget(thisMethod);
  dropHeld();
}

void ZEMinvocationFrame::dropHeld() {
  for (uint32_t index = 0; index < heldCount_; ++index) held_[index].~ZEMtype();
  heldCount_ = 0;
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

void* ZEMinvocationFrame::operator new(size_t size) {
  if (void* kept = KeptFrames::take(0)) return kept;
  return ::operator new(size);
}

void ZEMinvocationFrame::operator delete(void* frame) {
  if (!KeptFrames::keep(0, frame)) ::operator delete(frame);
}
