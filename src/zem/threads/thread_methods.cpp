// What a thread answers when it is invoked as an object. The invoker is usually another thread, on any
// kernel thread, so everything here goes through the RunState.

#include <iostream>
#include <string_view>

#include "utils/base/optional_output.h"
#include "zem/objects/ZEMinvocation.h"
#include "zem/objects/acl.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/delivery.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/lifecycle.h"
#include "zem/threads/thread_names.h"
#include "zem/threads/tracing.h"

namespace {

void raiseIn(ZEMthread& thread, const ZEMinvocation& call, const orbel::RunState::Exception& exception) {
  if (call.caller == &thread) {
    raiseException(&thread, exception.argc, exception.argv);
  } else if (thread.object()) {
    orbel::carryOut(&thread, thread.runState.postException(exception));
  }
}

int32_t refuse(ZEMthread& thread, const ZEMinvocation& call, const char* exception, ZEMstatus status) {
  raiseIn(thread, call, {2, ZEMarray::of({exception, call.method})});
  return status;
}

void takeReply(ZEMthread& thread, const ZEMinvocation& call) {
  thread.takeAnswer(call.argv[0], call.caller ? call.caller->answers : orbel::Request{});
}

void setAsPreemptable(ZEMthread& thread, const ZEMinvocation&) { thread.releaseObjectHold(); }

void suspend(ZEMthread& thread, const ZEMinvocation& call) {
  if (call.caller == &thread) {
    thread.suspendThread();
  } else {
    thread.runState.hold();
  }
}

void terminate(ZEMthread& thread, const ZEMinvocation&) { thread.terminateThread(); }

void release(ZEMthread& thread, const ZEMinvocation&) { orbel::carryOut(&thread, thread.runState.resume()); }

void handleException(ZEMthread& thread, const ZEMinvocation& call) {
  raiseIn(thread, call, {call.argc, call.argv});
}

void getTickCount(ZEMthread& thread, const ZEMinvocation& call) {
  if (!call.replyTo || !call.replyTo->target().isOID()) return;
  const auto ticks = static_cast<int64_t>(orbel::SliceTurn::ticksOf(thread));
  const orbel::MethodName& reply = orbel::threadNames().reply;
  deliverInvocation(call.caller, reply.text, reply.hash, 1, ZEMarray::of({ticks}), *call.replyTo, nullptr);
}

struct ThreadMethod {
  std::string_view name;
  void (*act)(ZEMthread&, const ZEMinvocation&);
};

constexpr ThreadMethod kThreadMethods[] = {
    {"reply", takeReply},           {"setAsPreemptable", setAsPreemptable},
    {"suspendThread", suspend},     {"terminateThread", terminate},
    {"releaseThread", release},     {"handleException", handleException},
    {"getTickCount", getTickCount},
};

ORBEL_COLD void traceInvocation(const ZEMthread& thread, const ZEMinvocation& call) {
  if (!appOut.enabled(kLogInfo)) return;
  ORBEL_LOG(appOut, kLogInfo, "INVOKE METHOD ", call.method, " ON THREAD ", orbel::NumberOf{&thread},
            ", level=", static_cast<int32_t>(call.level));
  if (ZEMdebugging(ZEM_DEBUG_ARGS)) std::cout << orbel::Shown{call.argv} << std::flush;
}

int32_t dispatch(ZEMthread& thread, const ZEMinvocation& call) {
  if (call.caller != &thread && !ZEMcheckACL(call.target->attributes(), call.method, call.caller)) {
    ORBEL_LOG(appErr, kLogError, "Not authorized to invoke method ", call.method, " of class ",
              thread.className());
    return refuse(thread, call, "notAuthorized", ZEM_NOT_AUTHORIZED);
  }
  for (const ThreadMethod& method : kThreadMethods) {
    if (method.name != call.method.view()) continue;
    method.act(thread, call);
    return 0;
  }
  return refuse(thread, call, "noSuchMethod", ZEM_NO_SUCH_METHOD);
}

}  // namespace

orbel::Ref<ZEMthread> ZEMthread::performCall(int32_t* status, const ZEMinvocation& call) {
  const orbel::NoCancellation noCancellation;
  totalInvocations.fetch_add(1, std::memory_order_relaxed);
  if (ZEMdebugging(ZEM_DEBUG_METHODS)) traceInvocation(*this, call);
  orbel::setIfWanted(status, dispatch(*this, call));
  return {};
}
