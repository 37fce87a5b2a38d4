#include "zem/threads/ZEMthreadNativeQAL2.h"

#include "utils/logging/log.h"
#include "zem/interpreter/interpreter.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/threads/ZEMexecQueue.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/lifecycle.h"

using orbel::kThreadFailed;

namespace {

/// Interpreted code that has deleted its own object may go on, since it checks each use of a variable.
bool hasLostItsObject(const ZEMthread& thread, const ZEMinvocationData& method) {
  if (!thread.object()->isDeleted()) return false;
  return !thread.deletedItsObject || method.invocationMode != ZEM_INVOKE_QAL2_INTERPRET;
}

int interpret(ZEMthread* thread, const ZEMinvocationData& method) {
  const int status = qal2Interpreter(thread, *method.entry.code);
  if (status == kThreadFailed) ORBEL_LOG(appErr, kLogError, "QAL2ANF INTERPRETER ENCOUNTERED ERROR!");
  return status;
}

/// A direct method runs once, and need not leave its frame itself.
int runCalledDirectMethod(ZEMthread* thread, const ZEMinvocationData& method) {
  const ZEMinvocationFrame* caller = thread->callStack->callerFrame.get();
  const int status = method.entry.function(thread);
  while (thread->callStack.get() != caller && thread->inCalledMethod()) thread->popFrame();
  return status;
}

int runCurrentFrame(ZEMthread* thread) {
  const ZEMinvocationData& method = *thread->callStack->method;
  if (hasLostItsObject(*thread, method)) return kThreadFailed;
  const ZEMsliceTimer timer(*thread);
  switch (method.invocationMode) {
    case ZEM_INVOKE_QAL2_INTERPRET:
      return interpret(thread, method);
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

void ZEMthreadNativeQAL2::runSlice() {
  if (runCurrentFrame(thread) == kThreadFailed) threadEnd(thread, kThreadFailed);
}
