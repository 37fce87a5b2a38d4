#include "zem/threads/delivery.h"

#include <iostream>
#include <optional>
#include <sstream>

#include "types/values/ZEMnlm.h"
#include "utils/base/optional_output.h"
#include "zem/net/routes.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/objects/status.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/named_services.h"
#include "zem/threads/thread_names.h"
#include "zem/threads/tracing.h"

namespace {

using orbel::Shown;

constexpr uint32_t kForwardedCallSize = 4;
constexpr const char* kCannotEncode = "cannotEncode";

/// One invocation on its way.
struct Delivery {
  int32_t run() const;

  int32_t toService() const;
  int32_t toOID(const ZEMoid& oid) const;
  int32_t alongRoute(const ZEMoid& oid) const;
  int32_t toGateway(const ZEMoidForwarding& forwarding) const;
  int32_t invoke(ZEMobject& object, const ZEMinvocation& call) const;

  bool senderIs(const ZEMoid& gateway) const;
  const ZEMtype& senderObject() const;
  ZEMarray forwardedCall() const;
  void reportMissingGateway(const ZEMoid& gateway) const;
  int32_t fail(const char* exception = "noSuchObject", int32_t status = ZEM_UNDELIVERABLE) const;

  ZEMthread* sender;
  const ZEMstring& method;
  uint32_t hash;
  uint32_t argc;
  const ZEMarray& argv;
  const ZEMtype& destination;
  const ZEMtype* replyTo;
  bool senderWaits;
};

int32_t Delivery::run() const {
  const orbel::NoCancellation noCancellation;
  if (destination.isOID()) return toOID(destination.asOID());
  return destination.isString() ? toService() : fail("badDestinationType");
}

int32_t Delivery::toService() const {
  if (const std::optional<ZEMoid> service = orbel::findService(destination.asString()))
    return toOID(*service);
  if (ZEMdebugging(ZEM_DEBUG_EXCEPTIONS)) {
    const ZEMnlm message("Named service destination $1 not defined.", {destination}, "noService", "zem");
    std::ostringstream line;
    printNLM(*message, line, 0, ZEM_PRINT_UNQUOTED) << '\n';
    std::cerr << line.str();
  }
  return fail();
}

int32_t Delivery::toOID(const ZEMoid& oid) const {
  std::optional<ZEMoidForwarding> forwarding;
  const auto object = oid->retainTarget(forwarding);
  if (forwarding && !senderIs(forwarding->gateway)) return toGateway(*forwarding);
  if (!object) return senderWaits ? fail() : alongRoute(oid);
  return invoke(**object, {.method = method,
                           .hash = hash,
                           .target = oid,
                           .argc = argc,
                           .argv = argv,
                           .replyTo = replyTo,
                           .caller = sender});
}

int32_t Delivery::alongRoute(const ZEMoid& oid) const {
  const std::optional<ZEMoid> gateway = ZEMfindRoute(oid);
  if (!gateway) {
    ORBEL_LOG(appErr, kLogWarning, "Object not local, no route: ", Shown{oid});
    return fail();
  }
  const ZEMoidForwarding forwarding{*gateway, orbel::threadNames().forwardMethodInvocation.text};
  oid->setForwarding(forwarding.gateway, forwarding.method);
  ORBEL_LOG(appOut, kLogInfo, "Set forwarding for ", Shown{oid}, " via gateway ", Shown{*gateway});
  return toGateway(forwarding);
}

int32_t Delivery::toGateway(const ZEMoidForwarding& forwarding) const {
  const auto gateway = forwarding.gateway->retainTarget();
  if (!gateway) {
    reportMissingGateway(forwarding.gateway);
    return fail();
  }
  ZEM_TRACE(ZEM_DEBUG_METHODS, appErr, "forward via proxyMethod=", forwarding.method);
  return invoke(**gateway, {.method = forwarding.method,
                            .target = forwarding.gateway,
                            .argc = kForwardedCallSize,
                            .argv = forwardedCall(),
                            .replyTo = replyTo,
                            .caller = sender});
}

int32_t Delivery::invoke(ZEMobject& object, const ZEMinvocation& call) const {
  int32_t status = 0;
  if (senderWaits) {
    invokeForThread(&object, &status, call);
  } else {
    object.postCall(&status, call);
  }
  switch (status) {
    case ZEM_UNDELIVERABLE:
      // The object was deleted on the way. To the sender that is the same as a moment earlier.
      return fail();
    case ZEM_UNENCODABLE:
      // A gateway could not write the invocation for its peer. The destination may well exist.
      return fail(kCannotEncode, ZEM_UNENCODABLE);
    default:
      return status;
  }
}

/// A gateway reaches the objects that it stands for, rather than itself.
bool Delivery::senderIs(const ZEMoid& gateway) const {
  const ZEMtype& own = senderObject();
  return (own.isOID() ? own.asOID()->targetObject() : nullptr) == gateway->targetObject();
}

const ZEMtype& Delivery::senderObject() const {
  return sender && sender->callStack ? sender->getThisObject() : sharedNilValue;
}

ZEMarray Delivery::forwardedCall() const {
  if (senderWaits) return ZEMarray::of({destination, method, argc, argv});
  return ZEMarray::of({destination, method, argv, replyTo ? *replyTo : senderObject()});
}

void Delivery::reportMissingGateway(const ZEMoid& gateway) const {
  ORBEL_LOG(appErr, kLogWarning, "Proxy defined, but no instance in memory");
  if (senderWaits) {
    ORBEL_LOG(appErr, kLogWarning, "method=", method, " dest=", Shown{destination});
  } else {
    ORBEL_LOG(appErr, kLogInfo, "\tmethod=", method, "\n\tdest=", Shown{destination},
              "\n\tproxy=", Shown{gateway});
  }
}

int32_t Delivery::fail(const char* exception, int32_t status) const {
  raiseThreadException(sender, exception, method);
  return status;
}

}  // namespace

int32_t deliverInvocation(ZEMthread* sender, const ZEMstring& method, uint32_t hash, uint32_t argc,
                          const ZEMarray& argv, const ZEMtype& destination, const ZEMtype* replyTo) {
  return Delivery{sender, method, hash, argc, argv, destination.target(), replyTo, false}.run();
}

int32_t deliverInvocationAndWait(ZEMthread* sender, const ZEMstring& method, uint32_t /*hash*/, uint32_t argc,
                                 const ZEMarray& argv, const ZEMtype& destination) {
  const int32_t status = Delivery{sender, method, 0, argc, argv, destination.target(), nullptr, true}.run();
  if (status != 0) sender->setOwnResult(ZEMtype());
  return status;
}

orbel::Ref<ZEMthread> invokeForThread(ZEMobject* object, int32_t* status, ZEMinvocation call) {
  ZEMthread& caller = *call.caller;
  call.replyTo = &caller.threadOID();
  caller.setResultPending();
  int32_t outcome = 0;
  orbel::Ref<ZEMthread> callee = object->performCall(&outcome, call);
  orbel::setIfWanted(status, outcome);
  if (callee) {
    caller.suspendUnlessAnswered();
  } else if (outcome != 0) {
    caller.setOwnResult(ZEMtype());
  } else {
    caller.runState.setReplyPending(false);
  }
  return callee;
}
