#include "zem/objects/ZEMobjectInstance.h"

#include <iostream>
#include <mutex>
#include <string>

#include "types/values/ZEMfunctions.h"
#include "types/values/ZEMprofileRecord.h"
#include "utils/base/optional_output.h"
#include "zem/objects/acl.h"
#include "zem/objects/admission.h"
#include "zem/objects/method_lookup.h"
#include "zem/objects/object_names.h"
#include "zem/objects/standard_object.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/ZEMexecQueue.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/thread_names.h"
#include "zem/threads/tracing.h"

/// Present only under a leak checker. An object lives until it is deleted, even when no OID names it.
extern "C" [[gnu::weak]] void __lsan_ignore_object(const void* block);

namespace {

using orbel::AdmissionResult;
using orbel::NumberOf;
using orbel::PositionOf;
using orbel::Ref;
using orbel::Shown;
using Threads = std::vector<Ref<ZEMthread>>;

ZEM_DEFINE_COUNTER(totalObjectsCreated);
ZEM_DEFINE_COUNTER(totalObjectsDeleted);

void flushStandardStreams() {
  std::cout.flush();
  std::cerr.flush();
}

void traceArguments(const char* lead, const ZEMinvocation& call) {
  if (!ZEMdebugging(ZEM_DEBUG_ARGS) || call.argc == 0) return;
  std::cerr << lead << "argc=" << call.argc << " argv=" << Shown{call.argv};
}

ORBEL_COLD void traceInvocation(const ZEMobject* object, const ZEMinvocation& call) {
  flushStandardStreams();
  ORBEL_LOG(appErr, kLogInfo, millisecondsSinceStart(), " ", PositionOf{call.caller}, "INVOKE METHOD ",
            call.method, " ON OBJECT ", object->className(), " ", NumberOf{object},
            " level=", static_cast<int32_t>(call.level));
  traceArguments("", call);
}

ORBEL_COLD void traceDelay(const ZEMobject* object, const ZEMinvocation& call, uint32_t active) {
  flushStandardStreams();
  ORBEL_LOG(appErr, kLogInfo, PositionOf{call.caller}, "Threads active=", active, ", method ", call.method,
            " not allowed, thread queued...");
  ORBEL_LOG(appErr, kLogInfo, "\tMETHOD=", call.method, " OBJECT=", NumberOf{object},
            " level=", static_cast<int32_t>(call.level));
  traceArguments(" ", call);
}

ORBEL_COLD void refuse(const ZEMobject* object, const ZEMinvocation& call) {
  ORBEL_LOG(appErr, kLogError, "Authorization failure on method=\"", call.method, "\"");
  if (ZEMdebugging(ZEM_DEBUG_METHODS)) {
    ORBEL_LOG(appErr, kLogError, "ZEMobjectInstance::performCall: not authorized to invoke method ",
              call.method, " of class ", object->className());
    ORBEL_LOG(appErr, kLogInfo, "ACL=", Shown{call.target->attributes()});
    if (call.caller) ORBEL_LOG(appErr, kLogInfo, "User=", Shown{call.caller->userID});
  }
  if (call.method != orbel::threadNames().handleException.text) {
    raiseThreadException(call.caller, "notAuthorized", call.method);
  }
}

/// Whether this is the runtime telling an object of an exception that one of its own threads raised, which
/// no client asks for, so that the list of the OID through which the failing call came has no say in it.
bool deliversOwnException(const ZEMinvocation& call) {
  const ZEMthread* const raiser = call.caller;
  if (raiser == nullptr || !raiser->raisingException || !raiser->callStack) return false;
  const ZEMtype& own = raiser->getThisObject();
  return call.method == orbel::threadNames().handleException.text && own.isOID() &&
         own.asOID().sharesStorageWith(call.target);
}

/// The status of a call for which the lookup gave `found`. A method without a body is open to all.
int32_t authorize(const ZEMobject* object, const ZEMinvocation& call, const ZEMinvocationData* found) {
  if (!found) return ZEM_NO_SUCH_METHOD;
  if (!found->hasBody() || deliversOwnException(call)) return 0;
  if (ZEMcheckACL(call.target->attributes(), call.method, call.caller, &found->method->name)) return 0;
  refuse(object, call);
  return ZEM_NOT_AUTHORIZED;
}

/// Whether a method of the object asks for its deletion. That delete is admitted before anything that
/// waits: the deleting method is the object's last say, and no call behind it runs on what it deleted.
bool deletesOwnObject(const ZEMobjectInstance* object, const ZEMinvocation& call) {
  if (!call.caller || call.caller->object() != object) return false;
  const orbel::ObjectNames& names = orbel::objectNames();
  return call.method == names.destroy.text || call.method == names.destroyAtAllLevels.text;
}

/// Starts the new thread or leaves it delayed. Gives the status, and empties `thread` if that is over.
int32_t admitAndStart(ZEMobjectInstance* object, const ZEMinvocation& call, Ref<ZEMthread>& thread) {
  const AdmissionResult admission = orbel::admitThread(object, thread.get());
  if (admission.outcome == AdmissionResult::ObjectDeleted) {
    thread->removeReference();
    thread = {};
    return ZEM_UNDELIVERABLE;
  }
  if (admission.outcome == AdmissionResult::Delayed) {
    if (ZEMdebugging(ZEM_DEBUG_BLOCKED)) traceDelay(object, call, admission.othersActive);
    return 0;
  }
  if (admission.outcome == AdmissionResult::ByGrant) {
    ZEM_TRACE(ZEM_DEBUG_METHODS, appErr, "Threads active (=", admission.othersActive + 1,
              ") on object, but method ", call.method, " is allowed, releasing thread...");
  }
  if (!startThread(thread.get())) thread = {};
  return 0;
}

Threads threadsIn(const orbel::ThreadList& list, const ZEMthread* except) {
  Threads threads;
  for (ZEMthread* thread = list.front(); thread; thread = orbel::ThreadList::after(thread)) {
    if (thread != except) threads.emplace_back(thread);
  }
  return threads;
}

void endLeftoverThreads(const ZEMobjectInstance* object, uint32_t total, const Threads& delayed,
                        const Threads& admitted) {
  ORBEL_LOG(appErr, kLogInfo, "Object:delete totalThreadCount on object = ", total);
  ORBEL_LOG(appErr, kLogInfo, "\tclassName=", object->className());
  for (const Ref<ZEMthread>& thread : delayed) dumpThread(thread.get(), std::cout);
  purgeThreadsOfObject(object);
  for (const Ref<ZEMthread>& thread : admitted) thread->terminateThread();
  for (const Ref<ZEMthread>& thread : delayed) thread->terminateThread();
}

}  // namespace

ZEMobjectInstance::ZEMobjectInstance(ZEMclass* record)
    : ZEMobject(record), instanceData_(std::make_unique<void*[]>(record->tableSize())) {
  totalObjectsCreated().atomicAdd(1);
  for (uint32_t level = 0; level < record->tableSize(); ++level) {
    instanceData_[level] = record->classAt(level)->allocateInstanceData();
  }
  if (__lsan_ignore_object) __lsan_ignore_object(this);
}

ZEMobjectInstance::~ZEMobjectInstance() {
  totalObjectsDeleted().atomicAdd(1);
  for (uint32_t level = objectClass->tableSize(); level-- > 0;) {
    objectClass->classAt(level)->freeInstanceData(instanceData_[level]);
  }
}

Ref<ZEMthread> ZEMobjectInstance::performCall(int32_t* status, const ZEMinvocation& call) {
  return invoke(status, call, true);
}

void ZEMobjectInstance::postCall(int32_t* status, const ZEMinvocation& call) { invoke(status, call, false); }

Ref<ZEMthread> ZEMobjectInstance::invoke(int32_t* status, const ZEMinvocation& call, bool threadWanted) {
  const orbel::NoCancellation noCancellation;
  totalInvocations.fetch_add(1, std::memory_order_relaxed);
  if (ZEMdebugging(ZEM_DEBUG_METHODS)) traceInvocation(this, call);
  if (isDeleted()) {
    orbel::setIfWanted(status, ZEM_UNDELIVERABLE);
    return {};
  }
  uint32_t level = 0;
  ZEMinvocationData* const found = findMethod(this, &level, call);
  int32_t outcome = authorize(this, call, found);
  Ref<ZEMthread> thread;
  if (outcome == 0 && found->hasBody()) {
    const bool ahead = deletesOwnObject(this, call);
    if (ahead || threadWanted || !call.caller || call.notify) {
      thread = Ref(new ZEMthread(this, found, level, call));
      thread->admission.ahead = ahead;
    } else {
      // A call that has to wait keeps its makings alone until it is admitted.
      orbel::ThreadMakings makings(found, level, call);
      uint32_t active = 0;
      if (orbel::waitWithoutThread(this, makings, &active)) {
        if (ZEMdebugging(ZEM_DEBUG_BLOCKED)) traceDelay(this, call, active);
        orbel::setIfWanted(status, 0);
        return {};
      }
      thread = Ref(new ZEMthread(this, std::move(makings)));
    }
    outcome = admitAndStart(this, call, thread);
  }
  orbel::setIfWanted(status, outcome);
  return thread;
}

int32_t ZEMobjectInstance::checkCall(const ZEMinvocation& call) const {
  if (isDeleted()) return ZEM_UNDELIVERABLE;
  return authorize(this, call, orbel::matchMethod(this, nullptr, call));
}

Ref<ZEMthread> ZEMobjectInstance::threadEnded(ZEMthread* thread, bool objectModified, int32_t exitStatus,
                                              std::optional<orbel::ThreadMakings>& drained) {
  if (!isDeleted()) {
    ZEM_TRACE(ZEM_DEBUG_THREADS, appErr, "Thread method ", thread->callStack->thisMethod,
              " on object=", NumberOf{this}, " terminated",
              exitStatus != 0 ? " with exitStatus=" + std::to_string(exitStatus) : "", ".");
    if (objectModified) {
      const orbel::MethodName& notice = orbel::objectNames().objectModified;
      notifySetMembers(thread, notice.text, orbel::watchersOf(*this), notice.hash);
    }
  }
  return orbel::dismissThread(this, thread, drained);
}

void ZEMobjectInstance::deleteObject(const ZEMthread* deleter) {
  const orbel::NoCancellation noCancellation;
  Threads delayed;
  Threads admitted;
  uint32_t total = 0;
  {
    const std::lock_guard lock(admissionLock);
    if (deleted_.exchange(true)) return;
    orbel::makeWaitingThreads(this);
    delayed = threadsIn(delayedThreads, deleter);
    admitted = threadsIn(admittedThreads, deleter);
    total = totalThreadCount;
  }
  detachOIDs();
  if (!delayed.empty() || !admitted.empty()) endLeftoverThreads(this, total, delayed, admitted);
  removeReference();
}
