#include "zem/threads/ZEMinvocationFrame.h"

#include <utility>

#include "zem/objects/BlockCache.h"
#include "zem/objects/ZEMinvocationData.h"

namespace {

void releaseFrame(void* frame) { ::operator delete(frame); }

using KeptFrames = orbel::BlockCache<1, releaseFrame>;

}  // namespace

ZEMinvocationFrame::ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                                       const ZEMstring& name, uint32_t count, ZEMarray arguments)
    : thisObject(std::move(target)),
      thisMethod(name),
      argc(count),
      argv(std::move(arguments)),
      method(implementation),
      level(foundLevel),
      threadStackSize(implementation->stackSize),
      threadStack(threadStackSize != 0 ? implementation->allocateFrame(implementation) : nullptr) {}

ZEMinvocationFrame::~ZEMinvocationFrame() {
  if (threadStackSize != 0) method->freeFrame(method, threadStack);
  while (callerFrame) callerFrame = std::move(callerFrame->callerFrame);
}

void* ZEMinvocationFrame::operator new(size_t size) {
  if (void* kept = KeptFrames::take(0)) return kept;
  return ::operator new(size);
}

void ZEMinvocationFrame::operator delete(void* frame) {
  if (!KeptFrames::keep(0, frame)) ::operator delete(frame);
}
