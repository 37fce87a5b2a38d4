#include "zem/threads/ZEMthreadNativeQAL2.h"

#include "utils/logging/log.h"
#include "zem/interpreter/interpreter.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/threads/ZEMexecQueue.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/lifecycle.h"

using orbel::kThreadFailed;

namespace {

/// A frame whose object is gone, even by its own hand, runs no further, in compiled and interpreted code
/// alike.
bool hasLostItsObject(const ZEMthread& thread) { return thread.object()->isDeleted(); }

int interpret(ZEMthread* thread, const ZEMinvocationData& method, ZEMsliceTimer& timer) {
  const int status = qal2Interpreter(thread, *method.entry.code, timer);
  if (status == kThreadFailed) ORBEL_LOG(appErr, kLogError, "QAL2ANF INTERPRETER ENCOUNTERED ERROR!");
  return status;
}

/// A direct method runs once, and need not leave its frame itself.
int runCalledDirectMethod(ZEMthread* thread, const ZEMinvocationData& method) {
  const ZEMinvocationFrame* caller = thread->callStack->callerFrame;
  const int status = method.entry.function(thread);
  while (thread->callStack != caller && thread->inCalledMethod()) thread->popFrame();
  return status;
}

int runCurrentFrame(ZEMthread* thread) {
  const ZEMinvocationData& method = *thread->callStack->method;
  if (hasLostItsObject(*thread)) return kThreadFailed;
  ZEMsliceTimer timer(*thread);
  switch (method.invocationMode) {
    case ZEM_INVOKE_QAL2_INTERPRET:
      return interpret(thread, method, timer);
    case ZEM_INVOKE_QAL2_NATIVE:
      return method.entry.function(thread);
    case ZEM_INVOKE_DIRECT:
      return runCalledDirectMethod(thread, method);
    default:
      orbel::reportUnsupportedMode(method);
      return kThreadFailed;
  }
}

}  // namespace

void ZEMthreadNativeQAL2::resume() { queueRunnableThread(thread); }

// A call or a return ends a slice, and the thread's next slice, which the turn would start at once, starts
// here without the way round through the turn.
void ZEMthreadNativeQAL2::runSlice() {
  ZEMthread* const running = thread;
  const auto slices = [this, running] {
    int status = 0;
    do {
      status = runCurrentFrame(running);
    } while (status != kThreadFailed && running->controller.get() == this &&
             orbel::SliceTurn::continues(*running));
    return status;
  };
  if (orbel::runLanguageCode(thread, slices) == kThreadFailed) threadEnd(thread, kThreadFailed);
}
