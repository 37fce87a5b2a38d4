// The `send` and `call` of running methods, whose operands may be of any kind.

#include <algorithm>
#include <iostream>
#include <optional>
#include <span>
#include <utility>

#include "types/values/ZEMfunctions.h"
#include "types/values/ZEMset.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/objects/method_lookup.h"
#include "zem/threads/MethodTally.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/delivery.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/thread_names.h"
#include "zem/threads/tracing.h"

namespace {

using orbel::Shown;

constexpr int32_t kFailed = -1;

/// Gives `acceptable`, after a warning if it is false.
bool checkOperand(bool acceptable, const char* name, const ZEMtype& value, const LogChannel& log = appErr) {
  if (!acceptable) ORBEL_LOG(log, kLogWarning, "Bad type on ", name, Shown{value});
  return acceptable;
}

bool checkMethodName(ZEMthread* thread, const ZEMtype& method, const LogChannel& log) {
  if (checkOperand(method.isString(), "methodName=", method, log)) return true;
  thread->generateException("badMethodType");
  return false;
}

bool checkReplyTo(const ZEMtype& replyTo) {
  return checkOperand(replyTo.isOID() || replyTo.isNil(), "fromObj=", replyTo);
}

int32_t refuseDestination(ZEMthread* thread, const ZEMstring& method) {
  ORBEL_LOG(appErr, kLogInfo, "method=", method);
  raiseThreadException(thread, "badDestinationType", method);
  return kFailed;
}

/// This kernel thread's empty array. Sends without arguments share it, so that a message that waits for
/// its object holds no array of its own; each kernel thread has one, so that they do not take turns at one
/// reference count.
const ZEMarray& emptyArray() {
  thread_local const ZEMarray empty;
  return empty;
}

ZEMarray arrayOf(std::span<const ZEMtype> members) {
  if (members.empty()) return emptyArray();
  ZEMarray array;
  ARRAY_SUBSCRIPT_t index = 0;
  for (const ZEMtype& member : members) array->elementForWrite(index++).replace(member);
  return array;
}

/// An array that takes the arguments over.
ZEMarray arrayTaking(std::span<ZEMtype> members) {
  if (members.empty()) return emptyArray();
  ZEMarray array;
  ARRAY_SUBSCRIPT_t index = 0;
  for (ZEMtype& member : members) array->elementForWrite(index++).replace(std::move(member));
  return array;
}

uint32_t countOf(const ZEMarray& arguments) { return static_cast<uint32_t>(arguments.size()); }

/// No result will come of a failed send or call, so the thread must not wait for one or take an old one.
int32_t settle(ZEMthread* thread, int32_t status) {
  if (status != 0) thread->setOwnResult(ZEMtype());
  return status;
}

/// The checks of a send's destination and reply-to, after those of its name and arguments.
bool checkSendDestination(ZEMthread* thread, const ZEMtype& method, const ZEMtype& destination,
                          const ZEMtype& replyTo) {
  if (!destination.isOID() && !destination.isString()) {
    ORBEL_LOG(appErr, kLogWarning, "sendMessage: Bad type on destObj=", Shown{destination});
    refuseDestination(thread, method.asString());
    abortPoint();
    return false;
  }
  return checkReplyTo(replyTo);
}

int32_t sendSet(ZEMthread* thread, const ZEMtype& method, uint32_t hash, const ZEMtype& arguments,
                const ZEMtype& destination, const ZEMtype& replyTo) {
  if (!checkMethodName(thread, method, appOut) || !checkOperand(arguments.isSet(), "argSet=", arguments) ||
      !checkSendDestination(thread, method, destination, replyTo)) {
    return kFailed;
  }
  const ZEMset& members = arguments.asSet();
  const ZEMarray argv = arrayOf({members.begin(), members.end()});
  return deliverInvocation(thread, method.asString(), hash, countOf(argv), argv, destination, &replyTo);
}

int32_t sendArray(ZEMthread* thread, const ZEMtype& method, uint32_t hash, const ZEMtype& arguments,
                  const ZEMtype& destination, const ZEMtype& replyTo) {
  if (!checkMethodName(thread, method, appErr) || !checkOperand(arguments.isArray(), "argv=", arguments)) {
    return kFailed;
  }
  if (!checkOperand(destination.isOID(), "destObj\n", destination)) {
    return refuseDestination(thread, method.asString());
  }
  if (!checkReplyTo(replyTo)) return kFailed;
  const ZEMarray& argv = arguments.asArray();
  return deliverInvocation(thread, method.asString(), hash, countOf(argv), argv, destination, &replyTo);
}

ORBEL_COLD void traceCall(const ZEMthread* thread, const ZEMstring& method,
                          std::span<const ZEMtype> arguments) {
  if (!appOut.enabled(kLogInfo)) return;
  ORBEL_LOG(appOut, kLogInfo, millisecondsSinceStart(), " ", orbel::PositionOf{thread}, "method ",
            thread->callStack->thisMethod, " performs CALL METHOD ", method, " ON OBJECT ",
            orbel::NumberOf{thread});
  if (!ZEMdebugging(ZEM_DEBUG_ARGS)) return;
  ZEMset set;
  for (const ZEMtype& argument : arguments) set.edit().add(argument);
  std::cout << Shown{ZEMtype(set)} << std::flush;
}

/// An empty array, for a lookup that has a signature and so reads no arguments.
const ZEMarray& noArgumentArray() {
  static const ZEMarray& empty = *new ZEMarray;
  return empty;
}

/// The called method gets a few arguments in its frame, and more in an array of their own. With `take`,
/// it takes them over.
int32_t callOwnMethod(ZEMthread* thread, const ZEMstring& method, uint32_t hash, std::span<ZEMtype> members,
                      bool take) {
  if (ZEMdebugging(ZEM_DEBUG_METHODS)) traceCall(thread, method, members);
  const auto argc = static_cast<uint32_t>(members.size());
  const bool held = argc <= ZEMinvocationFrame::kHeldArguments;
  // Only referred to: a copy would make kernel threads take turns at the empty array's reference count.
  std::optional<ZEMarray> array;
  if (!held) array = arrayOf(members);
  const ZEMarray& argv = held ? noArgumentArray() : *array;
  const orbel::OwnMethod found =
      orbel::matchOwnMethod(thread->object(), thread->getThisObject().asOID(), method, hash, members, argv);
  if (!found.method) {
    ORBEL_LOG(appErr, kLogWarning, "Could not find ", method, " to call");
    raiseThreadException(thread, "noSuchMethod", method);
    return kFailed;
  }
  orbel::MethodTally::ofThisKernelThread().countInvocation(*found.method);
  if (!found.method->hasBody()) {
    thread->setOwnResult(ZEMtype());
  } else if (held) {
    thread->pushFrame(found.method, found.level, *found.name, members.data(), argc, take);
  } else {
    thread->pushFrame(found.method, found.level, *found.name, argc, std::move(*array));
  }
  return 0;
}

/// A delivered "reply" to the thread's reply-to answers for the thread, and a delivered send that passes
/// the reply-to on leaves the answer to the thread that it starts. One that was to pass it on and failed,
/// as a send to a deleted object does, leaves the answer owed, and nil if the thread gives none.
void noteAnswerGiven(ZEMthread* thread, int32_t status, const ZEMtype& method, const ZEMtype& destination,
                     const ZEMtype& replyTo) {
  if (thread->answerGiven) return;
  const bool passesOn = orbel::sameRecipient(replyTo, thread->fromObject);
  if (status != 0) {
    if (passesOn) thread->passingOnFailed = true;
    return;
  }
  const bool replied = method.isString() && method.asString() == orbel::threadNames().reply.text &&
                       orbel::sameRecipient(destination, thread->fromObject);
  if (replied || passesOn) thread->answerGiven = true;
}

}  // namespace

int32_t ZEMthread::sendMessage(const ZEMtype& method, uint32_t hash, const ZEMtype& argumentSet,
                               const ZEMtype& destination, const ZEMtype& replyTo) {
  const orbel::NoCancellation noCancellation;
  const int32_t status =
      sendSet(this, method.target(), hash, argumentSet.target(), destination.target(), replyTo.target());
  noteAnswerGiven(this, status, method.target(), destination.target(), replyTo.target());
  return settle(this, status);
}

int32_t ZEMthread::sendMessageWithArguments(const ZEMtype& method, uint32_t hash,
                                            std::span<ZEMtype> arguments, const ZEMtype& destination,
                                            const ZEMtype& replyTo) {
  const orbel::NoCancellation noCancellation;
  const ZEMtype& name = method.target();
  int32_t status = kFailed;
  if (checkMethodName(this, name, appOut) &&
      checkSendDestination(this, name, destination.target(), replyTo.target())) {
    const ZEMarray argv = arrayTaking(arguments);
    status = deliverInvocation(this, name.asString(), hash, countOf(argv), argv, destination.target(),
                               &replyTo.target());
  }
  noteAnswerGiven(this, status, name, destination.target(), replyTo.target());
  return settle(this, status);
}

int32_t sendMessageArgv(ZEMthread* thread, const ZEMtype& method, uint32_t hash, const ZEMtype& argv,
                        const ZEMtype& destination, const ZEMtype& replyTo) {
  const orbel::NoCancellation noCancellation;
  const int32_t status =
      sendArray(thread, method.target(), hash, argv.target(), destination.target(), replyTo.target());
  noteAnswerGiven(thread, status, method.target(), destination.target(), replyTo.target());
  return settle(thread, status);
}

int32_t ZEMthread::callMethodWithSetArgument(const ZEMtype& method, uint32_t hash,
                                             const ZEMtype& argumentSet) {
  const orbel::NoCancellation noCancellation;
  const ZEMtype& name = method.target();
  const ZEMtype& arguments = argumentSet.target();
  const bool wellTyped = checkOperand(name.isString(), "methodName=", name) &&
                         checkOperand(arguments.isSet(), "argSet=", arguments);
  if (!wellTyped) return settle(this, kFailed);
  // The members are only read.
  const ZEMset& members = arguments.asSet();
  const std::span all(const_cast<ZEMtype*>(members.begin()), members.size());
  return settle(this, callOwnMethod(this, name.asString(), hash, all, false));
}

int32_t ZEMthread::callMethodWithArguments(const ZEMtype& method, uint32_t hash,
                                           std::span<ZEMtype> arguments) {
  const orbel::NoCancellation noCancellation;
  const ZEMtype& name = method.target();
  if (!checkOperand(name.isString(), "methodName=", name)) return settle(this, kFailed);
  return settle(this, callOwnMethod(this, name.asString(), hash, arguments, true));
}
