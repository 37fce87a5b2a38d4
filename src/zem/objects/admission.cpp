#include "zem/objects/admission.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "types/values/ZEMprofileRecord.h"
#include "zem/threads/tracing.h"

using orbel::Admission;
using orbel::Ref;
using orbel::ThreadList;
using orbel::ThreadMakings;

namespace {

ZEM_DEFINE_COUNTER(totalThreadsDelayed);
ZEM_DEFINE_COUNTER(totalThreadsAllowed);

/// The name of a class in a grant that stands for no class in particular.
constexpr const char* kThisClass = ".";

void giveHold(ZEMobjectInstance* object, ZEMthread* thread) {
  thread->admission.standing = Admission::Holding;
  object->admittedThreads.pushBack(thread);
  ++object->activeThreadCount;
}

bool allowsMethod(const ZEMconcurrencyGrant& grant, const ZEMstring& name, uint32_t level) {
  return name == grant.methodName && static_cast<int32_t>(level) <= grant.level;
}

bool allows(const ZEMconcurrencyGrant& grant, const ZEMthread* thread) {
  const ZEMinvocationFrame& frame = *thread->callStack;
  return allowsMethod(grant, frame.thisMethod.asString(), frame.level);
}

bool allows(const ZEMconcurrencyGrant& grant, const ThreadMakings& call) {
  return allowsMethod(grant, call.name, call.level);
}

/// Whether the waiting call came before the delayed thread, of which either may be missing.
bool comesFirst(const ThreadMakings* call, const ZEMthread* thread) {
  return call && (!thread || static_cast<int32_t>(call->arrival - thread->admission.arrival) < 0);
}

using Waiting = std::deque<ThreadMakings>::iterator;

/// Whether the oldest waiting call is the one to admit next, before every delayed thread.
bool waitingCallIsNext(const ZEMobjectInstance* object) {
  const ZEMthread* const thread = object->delayedThreads.front();
  const auto* const calls = object->waitingCalls.get();
  const bool goesAhead = thread && thread->admission.ahead;
  return !goesAhead && calls && !calls->empty() && comesFirst(&calls->front(), thread) &&
         !object->isDeleted();
}

bool runsInSlices(const ThreadMakings& call) {
  const int32_t mode = call.method->invocationMode;
  return mode == ZEM_INVOKE_QAL2_INTERPRET || mode == ZEM_INVOKE_QAL2_NATIVE;
}

/// Whether the holder that has ended, alone with its object, takes on the next call itself.
bool drainsNextCall(const ZEMobjectInstance* object, const ZEMthread* thread) {
  return thread->admission.standing == Admission::Holding && object->activeThreadCount == 1 &&
         waitingCallIsNext(object) && runsInSlices(object->waitingCalls->front()) &&
         thread->mayTakeAnotherCall();
}

/// Makes the thread of a waiting call, and gives it the hold.
Ref<ZEMthread> admitWaiting(ZEMobjectInstance* object, Waiting call) {
  auto* const thread = new ZEMthread(object, std::move(*call));
  // The oldest call is the one almost always admitted, and leaves the way the queue is cheapest to shorten.
  if (call == object->waitingCalls->begin()) {
    object->waitingCalls->pop_front();
  } else {
    object->waitingCalls->erase(call);
  }
  giveHold(object, thread);
  return Ref(thread);
}

/// The first delayed thread that does not go ahead of the others, or null.
ZEMthread* firstInTurn(const ThreadList& delayed) {
  ZEMthread* thread = delayed.front();
  while (thread && thread->admission.ahead) thread = ThreadList::after(thread);
  return thread;
}

/// Does nothing for null, and nothing on a deleted object, whose delayed threads are about to be ended.
Ref<ZEMthread> admitDelayed(ZEMobjectInstance* object, ZEMthread* thread) {
  if (!thread || object->isDeleted()) return {};
  object->delayedThreads.remove(thread);
  giveHold(object, thread);
  return Ref(thread);
}

/// Gives the thread that is admitted because of it, if any.
Ref<ZEMthread> takeHold(ZEMobjectInstance* object, ZEMthread* holder) {
  if (holder->admission.standing != Admission::Holding) return {};
  holder->admission.standing = Admission::HoldReleased;
  if (--object->activeThreadCount != 0) return {};
  Ref<ZEMthread> next = takeDelayedThread(object);
  if (next) orbel::traceAdmittedInTurn(*next);
  return next;
}

int32_t levelOfClass(const ZEMclass& objectClass, const ZEMstring& className) {
  for (auto level = static_cast<int32_t>(objectClass.tableSize()) - 1; level >= 0; --level) {
    if (objectClass.classAt(level)->name == className) return level;
  }
  return ZEM_EVERY_LEVEL;
}

}  // namespace

orbel::AdmissionResult orbel::admitThread(ZEMobjectInstance* object, ZEMthread* thread) {
  const std::lock_guard lock(object->admissionLock);
  const uint32_t active = object->activeThreadCount;
  if (object->isDeleted()) return {AdmissionResult::ObjectDeleted, active};
  ++object->totalThreadCount;
  if (active != 0 && !mayRunConcurrently(object, thread, nullptr)) {
    totalThreadsDelayed().add(1);
    thread->admission.standing = Admission::Delayed;
    thread->admission.arrival = object->arrivals++;
    if (thread->admission.ahead) {
      object->delayedThreads.insertBefore(thread, firstInTurn(object->delayedThreads));
    } else {
      object->delayedThreads.pushBack(thread);
    }
    return {AdmissionResult::Delayed, active};
  }
  giveHold(object, thread);
  if (active == 0) return {AdmissionResult::Alone, active};
  totalThreadsAllowed().add(1);
  return {AdmissionResult::ByGrant, active};
}

bool orbel::waitWithoutThread(ZEMobjectInstance* object, ThreadMakings& makings, uint32_t* othersActive) {
  const std::lock_guard lock(object->admissionLock);
  const uint32_t active = object->activeThreadCount;
  if (active == 0 || object->isDeleted()) return false;
  const auto& grants = object->concurrencyGrants;
  if (std::any_of(grants.begin(), grants.end(), [&](const auto& grant) { return allows(grant, makings); })) {
    return false;
  }
  ++object->totalThreadCount;
  totalThreadsDelayed().add(1);
  makings.reserveIdentity();
  if (!object->waitingCalls) object->waitingCalls = std::make_unique<std::deque<ThreadMakings>>();
  makings.arrival = object->arrivals++;
  object->waitingCalls->push_back(std::move(makings));
  *othersActive = active;
  return true;
}

void orbel::makeWaitingThreads(ZEMobjectInstance* object) {
  if (!object->waitingCalls) return;
  ZEMthread* later = firstInTurn(object->delayedThreads);
  for (ThreadMakings& call : *object->waitingCalls) {
    while (later && !comesFirst(&call, later)) later = ThreadList::after(later);
    const uint32_t arrival = call.arrival;
    auto* const thread = new ZEMthread(object, std::move(call));
    thread->admission.standing = Admission::Delayed;
    thread->admission.arrival = arrival;
    object->delayedThreads.insertBefore(thread, later);
  }
  object->waitingCalls.reset();
}

Ref<ZEMthread> orbel::dismissThread(ZEMobjectInstance* object, ZEMthread* thread,
                                    std::optional<ThreadMakings>& drained) {
  const std::lock_guard lock(object->admissionLock);
  const Admission::Standing standing = thread->admission.standing;
  if (standing == Admission::Outside) return {};
  --object->totalThreadCount;
  if (drainsNextCall(object, thread)) {
    // The thread stays among the admitted ones with the hold, so that a delete from now on finds it
    // there; until it is renewed it has ended, and a delete's end does nothing to it, but the call then
    // meets the deleted object as it starts, as a thread made for it would have.
    drained.emplace(std::move(object->waitingCalls->front()));
    object->waitingCalls->pop_front();
    thread->admission.ahead = false;
    return Ref(thread);
  }
  (standing == Admission::Delayed ? object->delayedThreads : object->admittedThreads).remove(thread);
  Ref<ZEMthread> next = takeHold(object, thread);
  thread->admission.standing = Admission::Outside;
  return next;
}

void orbel::traceAdmittedInTurn(const ZEMthread& next) {
  ZEM_TRACE(ZEM_DEBUG_BLOCKED, appErr, "Thread terminated, releasing queued thread...");
  ZEM_TRACE(ZEM_DEBUG_BLOCKED, appErr, "\tmethod=", next.callStack->thisMethod);
}

void releaseQueuedThread(ZEMobjectInstance* object, ZEMthread* holder) {
  Ref<ZEMthread> next;
  {
    const std::lock_guard lock(object->admissionLock);
    next = takeHold(object, holder);
  }
  if (next) startThread(next.get());
}

bool mayRunConcurrently(ZEMobjectInstance* object, const ZEMthread* thread,
                        const ZEMconcurrencyGrant* grant) {
  if (grant) return allows(*grant, thread);
  auto& grants = object->concurrencyGrants;
  const auto found =
      std::find_if(grants.begin(), grants.end(), [&](const auto& each) { return allows(each, thread); });
  if (found == grants.end()) return false;
  if (!found->keep) grants.erase(found);
  return true;
}

Ref<ZEMthread> takeDelayedThread(ZEMobjectInstance* object) {
  if (waitingCallIsNext(object)) return admitWaiting(object, object->waitingCalls->begin());
  return admitDelayed(object, object->delayedThreads.front());
}

Ref<ZEMthread> takeAllowedDelayedThread(ZEMobjectInstance* object, const ZEMconcurrencyGrant& grant) {
  ZEMthread* thread = object->delayedThreads.front();
  while (thread && !allows(grant, thread)) thread = ThreadList::after(thread);
  if (auto* const calls = object->waitingCalls.get(); calls && !object->isDeleted()) {
    const Waiting call = std::find_if(calls->begin(), calls->end(),
                                      [&](const ThreadMakings& each) { return allows(grant, each); });
    if (call != calls->end() && comesFirst(&*call, thread)) return admitWaiting(object, call);
  }
  return admitDelayed(object, thread);
}

void allowConcurrentMethod(ZEMobjectInstance* object, const ZEMstring& methodName, int32_t level, bool keep) {
  if (level == ZEM_EVERY_LEVEL) level = static_cast<int32_t>(object->objectClass->tableSize());
  const ZEMconcurrencyGrant grant{methodName, level, keep};
  Ref<ZEMthread> allowed;
  {
    const std::lock_guard lock(object->admissionLock);
    allowed = takeAllowedDelayedThread(object, grant);
    if (keep || !allowed) object->concurrencyGrants.push_back(grant);
  }
  if (allowed) startThread(allowed.get());
}

void allowConcurrentForClass(ZEMobjectInstance* object, const ZEMstring& methodName,
                             const ZEMstring& className, bool keep) {
  const int32_t level =
      className == kThisClass ? ZEM_EVERY_LEVEL : levelOfClass(*object->objectClass, className);
  allowConcurrentMethod(object, methodName, level, keep);
}

void allowConcurrentForThread(ZEMobjectInstance* object, const ZEMthread* thread, const ZEMstring& methodName,
                              const ZEMstring& className, bool keep) {
  if (className == kThisClass) {
    allowConcurrentMethod(object, methodName, static_cast<int32_t>(thread->callStack->level), keep);
  } else {
    allowConcurrentForClass(object, methodName, className, keep);
  }
}

uint32_t listConcurrencyGrants(const ZEMobjectInstance* object, ZEMtype& array) {
  ZEMarray listed;
  {
    const std::lock_guard lock(object->admissionLock);
    for (const ZEMconcurrencyGrant& grant : object->concurrencyGrants) {
      listed.append(ZEMarray::of({grant.methodName, int32_t{grant.keep}, grant.level}));
    }
  }
  array = listed;
  return static_cast<uint32_t>(listed.size());
}
