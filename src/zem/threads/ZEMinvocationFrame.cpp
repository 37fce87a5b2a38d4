#include "zem/threads/ZEMinvocationFrame.h"

#include <utility>

#include "zem/objects/ZEMinvocationData.h"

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
