#include "zem/threads/thread_builtins.h"

#include "types/system/run_control.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/main_loop.h"

int yieldSlice(ZEMthread* thread, ZEMtype& result) {
  thread->yieldSlice();
  result = thread->callStack->programCounter;
  return ZEM_BUILTIN_YIELDED;
}
ZEM_REGISTER_BUILTIN(yieldSlice);

int oidIsExternal(ZEMthread* /*thread*/, ZEMtype& result, const ZEMtype& value) {
  result = value.isOID() ? int32_t{!value.asOID()->isInternal()} : -1;
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(oidIsExternal);

int inCalledMethod(ZEMthread* thread, ZEMtype& result) {
  result = int32_t{thread->inCalledMethod()};
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(inCalledMethod);

int ZEMshutdown(ZEMthread* /*thread*/, ZEMtype& result) {
  result = uint32_t{stopFlag.get()};
  requestShutdown();
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(ZEMshutdown);
