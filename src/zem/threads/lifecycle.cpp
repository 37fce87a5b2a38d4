#include "zem/threads/lifecycle.h"

#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

#include "utils/logging/log.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/objects/admission.h"
#include "zem/threads/MemoryReserve.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/ZEMthreadNative.h"
#include "zem/threads/ZEMthreadNativeQAL2.h"
#include "zem/threads/delivery.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/thread_names.h"

namespace {

using orbel::kThreadFailed;
using orbel::Ref;
using Duty = orbel::RunState::Duty;
using Runner = orbel::RunState::Runner;

void sendTerminationNotice(ZEMthread* thread) {
  const orbel::MethodName& name = orbel::threadNames().threadTerminated;
  deliverInvocation(thread, name.text, name.hash, 1, ZEMarray::of({thread->getThisObject()}),
                    *thread->notifyOnTermination, nullptr);
}

/// Whether the reply-to names the object itself, which cannot take an answer once it is deleted.
bool repliesToItsObject(const ZEMthread& thread) {
  if (!thread.fromObject.isOID()) return false;
  ZEMoidWords own{};
  thread.object()->fillExternalForm(own);
  return thread.fromObject.asOID()->words() == own;
}

/// Whether the send that made the thread was caught by the deletion of its object: the thread was delayed,
/// queued, suspended or running as the delete came. Such a send ends as a failed one does, with nil, as
/// one that came a moment later would. The thread that deleted the object ends as its method has it.
bool caughtByDeletion(const ZEMthread& thread) {
  return thread.object()->isDeleted() && !thread.deletedItsObject && !repliesToItsObject(thread);
}

/// Gives the thread that the object admits in place of this one, not yet started.
Ref<ZEMthread> retire(ZEMthread* thread, int32_t exitStatus) {
  orbel::SliceTurn::catchUp();
  orbel::MethodTally::ofThisKernelThread().flush();
  if (exitStatus == kThreadFailed || thread->passingOnFailed || caughtByDeletion(*thread))
    orbel::answerFailedInvocation(thread);
  thread->runState.markTerminated();
  orbel::raisePostedExceptions(thread);
  if (thread->notifyOnTermination) sendTerminationNotice(thread);
  ZEMobjectInstance* const object = thread->object();
  if (object->isDeleted() && thread->getThisObject().isOID()) ORBEL_LOG(appErr, kLogWarning, "not local");
  std::optional<orbel::ThreadMakings> drained;
  Ref<ZEMthread> next = object->threadEnded(thread, thread->objectModifiedFlag, exitStatus, drained);
  if (drained) {
    // The thread runs the object's next call in place of one made for it, and keeps the runtime's reference.
    thread->renew(std::move(*drained));
    orbel::traceAdmittedInTurn(*thread);
    return next;
  }
  thread->removeReference();
  if (exitStatus == kThreadFailed) orbel::restoreMemoryReserve();
  return next;
}

/// The exit status, when the caller of a `launch` function is left with a thread to retire.
using Ended = std::optional<int32_t>;

/// A thread that takes on another call of its object keeps its controller when the call runs the same way.
template <class Controller>
void control(ZEMthread* thread) {
  ZEMthreadController* const kept = thread->controller.get();
  if (!kept || typeid(*kept) != typeid(Controller)) thread->controller = std::make_unique<Controller>(thread);
}

template <class Controller>
Ended launchInSlices(ZEMthread* thread) {
  control<Controller>(thread);
  if (thread->runState.start(Runner::Queue)) thread->controller->resume();
  return std::nullopt;
}

/// Starts a thread that has taken on its object's next call, which runs in slices, for the caller to queue.
/// False when a delete has ended it meanwhile: whoever ended it finishes it.
bool restartInSlices(ZEMthread* thread) {
  if (thread->callStack->method->invocationMode == ZEM_INVOKE_QAL2_INTERPRET) {
    control<ZEMthreadInterpretQAL2>(thread);
  } else {
    control<ZEMthreadNativeQAL2>(thread);
  }
  return thread->runState.start(Runner::Queue);
}

Ended launchOnOwnThread(ZEMthread* thread) {
  auto controller = std::make_unique<ZEMthreadNative>(thread);
  ZEMthreadNative& native = *controller;
  thread->controller = std::move(controller);
  if (!thread->runState.start(Runner::Dedicated) || native.launch()) return std::nullopt;
  return kThreadFailed;
}

Ended launchDirectly(ZEMthread* thread) {
  if (!thread->runState.start(Runner::Starter)) return std::nullopt;
  if (thread->object()->isDeleted()) return kThreadFailed;
  const ZEMsliceTimer timer(*thread);
  const int32_t status =
      orbel::runLanguageCode(thread, [thread] { return thread->callStack->method->entry.function(thread); });
  return thread->runState.hasEnded() ? thread->runState.exitStatus() : status;
}

Ended launch(ZEMthread* thread) {
  const ZEMinvocationData& method = *thread->callStack->method;
  switch (method.invocationMode) {
    case ZEM_INVOKE_QAL2_INTERPRET:
      return launchInSlices<ZEMthreadInterpretQAL2>(thread);
    case ZEM_INVOKE_QAL2_NATIVE:
      return launchInSlices<ZEMthreadNativeQAL2>(thread);
    case ZEM_INVOKE_NATIVE_THREAD:
      return launchOnOwnThread(thread);
    case ZEM_INVOKE_DIRECT:
      return launchDirectly(thread);
    default:
      orbel::reportUnsupportedMode(method);
      return thread->runState.start(Runner::Starter) ? Ended(kThreadFailed) : std::nullopt;
  }
}

/// Each direct call admits the next as it ends. A loop keeps a long queue of them off the stack.
void launchInTurn(Ref<ZEMthread> thread) {
  while (thread) {
    const Ended ended = launch(thread.get());
    if (!ended) return;
    thread = retire(thread.get(), *ended);
  }
}

}  // namespace

ZEMthread* startThread(ZEMthread* thread) {
  const orbel::NoCancellation noCancellation;
  if (!thread->object()) return nullptr;
  if (thread->runState.hasStarted()) {
    orbel::carryOut(thread, thread->runState.wake());
    return thread;
  }
  const Ended ended = launch(thread);
  if (!ended) return thread;
  orbel::finishThread(thread, *ended);
  return nullptr;
}

void threadEnd(ZEMthread* thread, int32_t exitStatus) {
  if (thread->object()) orbel::carryOut(thread, thread->runState.end(exitStatus));
}

void orbel::finishThread(ZEMthread* thread, int32_t exitStatus) { launchInTurn(retire(thread, exitStatus)); }

bool orbel::carryOutAfterSlices(ZEMthread* thread, Duty duty) {
  // A thread that ends only as its posted exceptions are raised is rare, and finishes as any other does.
  if (duty != Duty::Finish) {
    carryOut(thread, duty);
    return false;
  }
  const NoCancellation noCancellation;
  Ref<ZEMthread> next = retire(thread, thread->runState.exitStatus());
  if (next.get() == thread) return restartInSlices(thread);
  launchInTurn(std::move(next));
  return false;
}

void orbel::carryOut(ZEMthread* thread, Duty duty) {
  const NoCancellation noCancellation;
  while (duty == Duty::Raise) {
    raisePostedExceptions(thread);
    duty = thread->runState.release();
  }
  if (duty == Duty::Schedule) thread->controller->resume();
  if (duty == Duty::Interrupt && thread->controller) thread->controller->terminate();
  if (duty == Duty::Finish) finishThread(thread, thread->runState.exitStatus());
}

void orbel::raisePostedExceptions(ZEMthread* thread) {
  for (const RunState::Exception& exception : thread->runState.takeExceptions()) {
    raiseException(thread, exception.argc, exception.argv);
  }
}

void orbel::reportUnsupportedMode(const ZEMinvocationData& method) {
  ORBEL_LOG(appErr, kLogError, "Invocation mode ", method.invocationMode, " not supported.");
}
