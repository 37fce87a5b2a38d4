#include "zem/threads/ZEMthread.h"

#include <utility>

#include "types/values/ZEMprofileRecord.h"
#include "types/values/ZEMset.h"
#include "utils/logging/log.h"
#include "zem/objects/acl.h"
#include "zem/objects/admission.h"
#include "zem/objects/interned_names.h"
#include "zem/objects/standard_object.h"
#include "zem/objects/users.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/ZEMthreadController.h"
#include "zem/threads/lifecycle.h"
#include "zem/threads/thread_names.h"

namespace {

ZEM_DEFINE_COUNTER(totalThreadsCreated);
ZEM_DEFINE_COUNTER(totalThreadsDeleted);

ZEMclass* defineThreadClass() {
  constexpr const char* kClassName = "Thread";
  ZEMclass* const record = ZEMdefineNewClass(*ZEMinternName(orbel::kStandardNameSpace),
                                             *ZEMinternName(kClassName), orbel::kStandardVersion, 0, false,
                                             nullptr, defaultAllocateInstance, defaultFreeInstance);
  // They have no bodies, since ZEMthread::performCall answers them itself.
  for (const char* method : {"reply", "setAsPreemptable"}) {
    orbel::defineStandardMethod(kClassName, method, ZEM_INVOKE_DIRECT, nullptr);
  }
  record->resolveLinkages();
  return record;
}

ZEMclass* threadClass() {
  static ZEMclass* const record = defineThreadClass();
  return record;
}

}  // namespace

void registerThreadClass() { threadClass(); }

const orbel::ThreadNames& orbel::threadNames() {
  static const ThreadNames& names = *new ThreadNames;
  return names;
}

void initThreadNames() { orbel::threadNames(); }

orbel::ThreadMakings::ThreadMakings(ZEMinvocationData* found, uint32_t foundLevel, const ZEMinvocation& call)
    : target(call.target),
      name(call.method),
      argv(call.argc != 0 || !call.argv.empty() ? call.argv : ZEMarray(nullptr)),
      method(found),
      caller(call.caller),
      level(foundLevel),
      argc(call.argc),
      priority(call.caller ? call.caller->priority : 0),
      // Made here rather than assigned, which would look for a pointer chain in a value that is still nil.
      replyTo(call.replyTo ? ZEMtype(*call.replyTo) : ZEMtype()),
      userID(call.caller ? call.caller->userID : ZEMtype()),
      threadContext(call.caller ? call.caller->threadContext : ZEMtype()) {
  const Request answered = requestAnswered(call);
  asker = answered.asker;
  request = answered.number;
}

void orbel::ThreadMakings::reserveIdentity() {
  totalThreadsCreated().atomicAdd(1);
  number = threadClass()->nextInstanceNumber();
}

ZEMthread::ZEMthread(ZEMobjectInstance* target, ZEMinvocationData* method, uint32_t level,
                     const ZEMinvocation& call)
    : ZEMthread(target, orbel::ThreadMakings(method, level, call), call.notify) {}

ZEMthread::ZEMthread(ZEMobjectInstance* target, orbel::ThreadMakings&& makings, const ZEMoid* notify)
    : ZEMobject(threadClass(),
                makings.number != 0 ? makings.number : (makings.reserveIdentity(), makings.number)),
      callerThread(nullptr),
      object_(target) {
  takeCall(std::move(makings));
  if (notify) notifyOnTermination = *notify;
}

void ZEMthread::takeCall(orbel::ThreadMakings&& makings) {
  userID.replace(std::move(makings.userID));
  threadContext.replace(std::move(makings.threadContext));
  fromObject.replace(std::move(makings.replyTo));
  priority = makings.priority;
  answers = {makings.asker, makings.request};
  callerThread = makings.caller;
  // A method that is given no arguments gets its empty argv array only if it asks for it.
  if (makings.argv.storage() == nullptr) {
    callStack = makeFrame(ZEMtype(std::move(makings.target)), makings.method, makings.level, makings.name,
                          nullptr, 0, false);
  } else {
    callStack = makeFrame(ZEMtype(std::move(makings.target)), makings.method, makings.level, makings.name,
                          makings.argc, std::move(makings.argv));
  }
  if (!makings.caller) {
    // Without a password the name counts as a user ID, which nobody has: the thread stays without a user.
    setThreadUser(this, defaultUserName(), ZEMstring::unset());
    threadContext.replace(ZEMassoc());
  }
}

bool ZEMthread::mayTakeAnotherCall() const {
  // The runtime's reference, and the caller's. No exception waits: an ended thread is posted none, and the
  // owner has raised those posted before it ended.
  constexpr int32_t kRuntimeAndCaller = 2;
  return referenceCount() == kRuntimeAndCaller && thisThread_.isNil() && !hasObjectOID() &&
         !notifyOnTermination && !deletedItsObject && runState.exitStatus() == 0 && runState.runsInSlices();
}

void ZEMthread::renew(orbel::ThreadMakings&& makings) {
  // The call that has ended counts as a thread gone, and the next as the thread that its makings counted.
  totalThreadsDeleted().atomicAdd(1);
  while (callStack) popFrame();
  instanceNumber = makings.number;
  totalInvocations.store(0, std::memory_order_relaxed);
  totalSlices.store(0, std::memory_order_relaxed);
  totalTicks.store(0, std::memory_order_relaxed);
  threadErrorCode.replace(ZEMtype());
  sourceFile = nullptr;
  sourceLine = 0;
  objectModifiedFlag = false;
  raisingException = false;
  answerGiven = false;
  passingOnFailed = false;
  replyResult_.replace(ZEMtype());
  takeCall(std::move(makings));
  // Last, so that whoever ends the thread from now on finds it whole.
  runState.renew();
}

ZEMthread::ZEMthread(const ZEMstring& userName, const ZEMstring& password)
    : ZEMobject(threadClass()), threadContext(ZEMassoc()), callerThread(nullptr) {
  setThreadUser(this, userName, password);
}

ZEMthread::~ZEMthread() {
  totalThreadsDeleted().atomicAdd(1);
  while (callStack) popFrame();
}

ZEMobjectInstance* ZEMthread::object() const { return static_cast<ZEMobjectInstance*>(object_.get()); }

void* ZEMthread::getInstanceData() const {
  if (!object_ || deletedItsObject) {
    ORBEL_LOG(appErr, kLogError, "ZEMthread::getInstanceData -- instance is null");
    return nullptr;
  }
  if (callStack->level >= object_->objectClass->tableSize()) {
    ORBEL_LOG(appErr, kLogError, "ZEMthread::getInstanceData -- level is too big");
    return nullptr;
  }
  return object()->instanceData(callStack->level);
}

const ZEMtype& ZEMthread::makeThreadOID() {
  const orbel::NoCancellation noCancellation;
  ZEMassoc acl;
  if (const ZEMuserRecord* user = userKeyOfThread(this)) addACLEntry(acl, user->name, 1, ZEMassoc());
  return thisThread_ = ZEMoid(this, acl);
}

void ZEMthread::pushFrame(ZEMinvocationData* method, uint32_t level, const ZEMstring& name, uint32_t argc,
                          ZEMarray argv) {
  ZEMinvocationFrame* const frame = makeFrame(getThisObject(), method, level, name, argc, std::move(argv));
  frame->callerFrame = callStack;
  callStack = frame;
}

void ZEMthread::setReplyResult(const ZEMtype& value, bool leaveSuspended) {
  orbel::carryOut(this, runState.postReply(value, !leaveSuspended));
}

void ZEMthread::takeAnswer(const ZEMtype& value, const orbel::Request& request) {
  const bool tagged = request.asker == this;
  orbel::carryOut(this, runState.postReply(value, true, tagged ? &request.number : nullptr));
}

bool orbel::sameRecipient(const ZEMtype& first, const ZEMtype& second) {
  const ZEMtype& a = first.target();
  const ZEMtype& b = second.target();
  return a.isOID() && b.isOID() && a.asOID()->words() == b.asOID()->words();
}

orbel::Request orbel::requestAnswered(const ZEMinvocation& call) {
  const ZEMthread* caller = call.caller;
  if (!caller) return {};
  if (call.replyTo && sameRecipient(*call.replyTo, caller->fromObject)) return caller->answers;
  return {caller, caller->runState.request()};
}

void ZEMthread::suspendThread() {
  runState.suspend();
  if (controller) controller->suspend();
}

void ZEMthread::terminateThread() { threadEnd(this, 0); }

void ZEMthread::runSlice() {
  if (controller) controller->runSlice();
}

void ZEMthread::yieldSlice() {
  if (controller) controller->yield();
}

void ZEMthread::releaseObjectHold() {
  if (!object_) return;
  const orbel::NoCancellation noCancellation;
  if (object()->isDeleted()) {
    ORBEL_LOG(appOut, kLogInfo, "not local");
    return;
  }
  releaseQueuedThread(object(), this);
}

void clearOidValue(ZEMtype& value) {
  if (value.isOID()) value.releaseValue();
}

const ZEMtype& nextSetMember(int32_t* exhausted, const ZEMtype& container) {
  const ZEMtype& set = container.target();
  const ZEMtype* member = set.isSet() ? set.value.set->next() : nullptr;
  *exhausted = member == nullptr;
  return member ? *member : sharedNilValue;
}
