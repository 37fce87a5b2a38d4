// How a method's result gets back to whoever asked for it.

#include <new>
#include <utility>

#include "zem/objects/status.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/delivery.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/lifecycle.h"
#include "zem/threads/thread_names.h"
#include "zem/threads/tracing.h"

using orbel::Shown;

namespace {

/// The thread that made the invocation is answered directly; anyone else is sent "reply".
int32_t replyToOID(ZEMthread* thread, const ZEMtype& result) {
  const auto target = thread->fromObject.asOID()->retainTarget();
  if (target && (*target)->isThread() && target->storage() == thread->callerThread) {
    ZEM_TRACE(ZEM_DEBUG_METHODS, appErr, "performing setReplyResult ", Shown{result}, " on fromThread");
    static_cast<ZEMthread&>(**target).takeAnswer(result, thread->answers);
    return 0;
  }
  ZEM_TRACE(ZEM_DEBUG_METHODS, appErr, "Remote thread or non RPC-style invoke:  performing setReplyResult ",
            Shown{result}, " on ", Shown{thread->fromObject});
  const orbel::MethodName& reply = orbel::threadNames().reply;
  const int32_t status = deliverInvocation(thread, reply.text, reply.hash, 1, ZEMarray::of({result}),
                                           thread->fromObject, nullptr);
  if (status != ZEM_UNENCODABLE) return status;
  // The caller would wait for ever for a reply that no peer can read. Nil always encodes.
  ORBEL_LOG(appErr, kLogError, "reply cannot be encoded, answering nil ", orbel::PositionOf{thread, "at "},
            "to ", Shown{thread->fromObject});
  return deliverInvocation(thread, reply.text, reply.hash, 1, ZEMarray::of({ZEMtype()}), thread->fromObject,
                           nullptr);
}

}  // namespace

int32_t returnReply(ZEMthread* thread, const ZEMtype& result) {
  const orbel::NoCancellation noCancellation;
  if (thread->inCalledMethod()) {
    ZEM_TRACE(ZEM_DEBUG_METHODS, appOut, orbel::PositionOf{thread}, "called method ",
              thread->callStack->thisMethod, " returns ", Shown{result});
    thread->returnToCaller(result);
    return 0;
  }
  const ZEMtype& replyTo = thread->fromObject;
  if (!replyTo.isOID() && !replyTo.isNil()) {
    ORBEL_LOG(appErr, kLogError, "returnReply to object that is not an OID ", Shown{replyTo});
    threadEnd(thread, orbel::kThreadFailed);
    return -1;
  }
  // An answer that was given already, by hand or by the thread that it was passed on to, is not given twice.
  const bool answers = replyTo.isOID() && !std::exchange(thread->answerGiven, true);
  const int32_t status = answers ? replyToOID(thread, result) : 0;
  thread->terminateThread();
  return status;
}

void orbel::answerFailedInvocation(ZEMthread* thread) {
  if (!thread->fromObject.isOID() || std::exchange(thread->answerGiven, true)) return;
  ZEM_TRACE(ZEM_DEBUG_METHODS, appErr, "thread failed: answering its caller with nil");
  // The failure has been raised, and this nil is the runtime's own. A caller that is gone, such as a client
  // that has left, is no further failure of the thread's.
  const orbel::Raising raising(*thread);
  try {
    replyToOID(thread, ZEMtype());
  } catch (const std::bad_alloc&) {
    // A failure for want of memory that something else still holds: the caller is left unanswered rather
    // than the process ended.
  }
}

int32_t returnReply(ZEMthread* thread, const ZEMoid& result) {
  returnReply(thread, ZEMtype(result));
  return 0;
}

void returnFromFrame(ZEMthread* thread) {
  if (thread->inCalledMethod()) {
    thread->popFrame();
  } else {
    thread->terminateThread();
  }
}

int32_t ZEMthread::returnReply(const ZEMtype& result) { return ::returnReply(this, result); }

void ZEMthread::exitRoutine() { returnFromFrame(this); }
