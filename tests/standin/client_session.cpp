#include "standin/client_session.h"

#include <iostream>
#include <syncstream>

#include "standin/Gateway.h"
#include "types/system/run_control.h"
#include "types/values/ZEMarray.h"
#include "types/values/printing.h"
#include "utils/base/Immortal.h"
#include "utils/logging/log.h"
#include "zem/net/random_bytes.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/delivery.h"
#include "zem/threads/named_services.h"
#include "zem/threads/thread_names.h"

namespace standin {
namespace {

using orbel::Envelope;

enum RegistrationArgument : ARRAY_SUBSCRIPT_t { kServiceName = 2, kServiceOID = 3 };

/// Nothing on the wire proves a name, so all clients act as one user without privileges.
ZEMthread* newClientIdentity() {
  constexpr int32_t kPasswordBits = 128;
  static const orbel::Immortal<ZEMstring> password(ZEMrandomBytes(kPasswordBits));
  return new ZEMthread(ZEMstring("#client"), password.value);
}

/// The stand-in plays every pager that no object has registered.
bool isForAbsentPager(const ZEMtype& destination) {
  return destination.isString() && destination.asString().view().starts_with("/ObjectPager") &&
         !orbel::findService(destination.asString());
}

bool namesThread(const ZEMtype& destination) {
  const auto object = destination.isOID() ? destination.asOID()->retainTarget() : std::nullopt;
  return object && (*object)->isThread();
}

class Session {
 public:
  explicit Session(std::unique_ptr<ZEMioDescriptor> socket)
      : link_(gateway_->objectOID(), std::move(socket)) {}

  void run(const std::stop_token& dismissal, std::atomic<Standing>& standing) {
    const std::stop_callback finishWhenDismissed(dismissal, [this, &standing] {
      settle(standing, Standing::Dropped);
      if (standing != Standing::Placed) link_.hangUp();
      link_.finish();
    });
    const std::optional<ZEMoid> client =
        link_.negotiate([&standing] { return settle(standing, Standing::Placed); });
    if (!client) return;
    if (!gateway_->open(link_, *client)) return;
    while (!ZEMstopRequested()) {
      const std::optional<Envelope> envelope = link_.receive();
      if (!envelope) break;
      if (!handle(*envelope) && !envelope->fromObject.isNil()) gateway_->giveUpOnReply();
    }
    if (ZEMstopRequested()) link_.awaitEnd();
    gateway_->close();
  }

 private:
  /// False for a request that reached nobody.
  bool handle(const Envelope& envelope) {
    if (!envelope.methodName.isString() || !envelope.arguments.isArray()) return false;
    const ZEMstring& method = envelope.methodName.asString();
    const ZEMtype& destination = envelope.destination;
    if (method == orbel::threadNames().reply.text) {
      deliverReply(envelope);
      return true;
    }
    if (destination.isOID() && destination.asOID()->words() == gateway_->objectOID()->words()) {
      return method == "createTemporaryObject" && registerService(envelope);
    }
    // All clients act as one user, whom the OID of a thread that serves a client admits to every method of
    // the thread. The numbers of threads are easily guessed, so any client could suspend or end a thread that
    // serves another, and leave that client waiting for ever. A client only answers threads.
    if (namesThread(destination)) {
      ORBEL_LOG(appErr, kLogWarning, "request refused: a client may not invoke ", method, " of thread ",
                orbel::Shown{destination});
      return false;
    }
    // Only the environment's routing may hand a gateway a call to pass on; a client that did could make
    // another client's service answer a caller in its stead.
    if (method == orbel::threadNames().forwardMethodInvocation.text) {
      ORBEL_LOG(appErr, kLogWarning, "request refused: a client may not forward through ",
                orbel::Shown{destination});
      return false;
    }
    if (method == "databaseConnected" && isForAbsentPager(destination)) {
      std::osyncstream(std::cout) << "pager " << destination << " has database "
                                  << envelope.arguments.asArray()[0] << std::endl;
      return true;
    }
    return deliverRequest(envelope);
  }

  /// A request that asks for an answer gets a number, which the threads that answer it carry, so that the
  /// gateway passes on one answer to it.
  bool deliverRequest(const Envelope& request) {
    if (!request.fromObject.isOID()) return deliver(request);
    ZEMthread& asker = *identity_;
    asker.setResultPending();
    const uint32_t number = asker.runState.request();
    gateway_->awaitAnswer(number);
    if (deliver(request)) return true;
    gateway_->forgetRequest(number);
    return false;
  }

  bool registerService(const Envelope& request) {
    const ZEMtype& name = request.arguments.asArray()[kServiceName];
    const ZEMtype& oid = request.arguments.asArray()[kServiceOID];
    // A service's name reaches its object past the check on the OIDs that a client names, so a client may
    // not offer a thread, which it could then suspend, end or release under that name.
    if (namesThread(oid)) {
      ORBEL_LOG(appErr, kLogWarning, "request refused: a client may not offer thread ", orbel::Shown{oid},
                " as a service");
      return false;
    }
    const Envelope confirmation{.destination = request.fromObject,
                                .methodName = orbel::threadNames().reply.text,
                                .arguments = ZEMarray::of({gateway_->objectOID()}),
                                .fromObject = ZEMtype(),
                                .context = ZEMassoc(),
                                .userName = ""};
    return name.isString() && oid.isOID() && gateway_->addService(name.asString(), oid.asOID(), confirmation);
  }

  /// Thread OIDs are easily guessed, so a reply is taken only from the client that the request went to.
  /// Any other would be taken for the service that was asked; it is refused, and the caller waits on.
  void deliverReply(const Envelope& reply) {
    const ZEMtype& caller = reply.destination;
    const auto answered = caller.isOID() ? gateway_->takeReply(caller.asOID()) : std::nullopt;
    if (!answered) {
      ORBEL_LOG(appErr, kLogWarning, "reply refused: ", orbel::Shown{caller},
                " asked this client for no answer");
      return;
    }
    if (replyToThread(caller.asOID(), reply.arguments.asArray()[0], *answered)) return;
    // The reply goes on as an invocation, to an object or to a client, with the request that it answers.
    identity_->answers = *answered;
    deliver(reply);
    identity_->answers = {};
  }

  bool deliver(const Envelope& envelope) {
    // The answer goes to the reply-to, which any party that the client has learnt of could be: a thread
    // here or another client would take it for the answer to a request of its own, and an object here would
    // run "reply" on a stranger's word. A service's name reaches whoever holds the service, as a method that
    // answers by hand sends there. So a client has only itself answered, or nobody.
    const ZEMtype& replyTo = envelope.fromObject;
    if (!replyTo.isNil() && !(replyTo.isOID() && gateway_->speaksFor(replyTo.asOID()))) {
      ORBEL_LOG(appErr, kLogWarning, "request refused: a client may have only itself answered, not ",
                orbel::Shown{envelope.fromObject});
      return false;
    }
    const ZEMarray& arguments = envelope.arguments.asArray();
    identity_->threadContext = envelope.context.isAssoc() ? envelope.context : ZEMassoc();
    const int32_t status = deliverInvocation(identity_.storage(), envelope.methodName.asString(), 0,
                                             static_cast<uint32_t>(arguments.size()), arguments,
                                             envelope.destination, &envelope.fromObject);
    return status == 0;
  }

  const ZEMreferenceToData<ZEMthread> identity_{newClientIdentity()};
  const ZEMreferenceToData<Gateway> gateway_{new Gateway(identity_.storage())};
  Link link_;
};

}  // namespace

bool settle(std::atomic<Standing>& standing, Standing to) {
  Standing negotiating = Standing::Negotiating;
  return standing.compare_exchange_strong(negotiating, to);
}

void serveClient(std::unique_ptr<ZEMioDescriptor> socket, std::stop_token dismissal,
                 std::atomic<Standing>& standing) {
  Session(std::move(socket)).run(dismissal, standing);
}

}  // namespace standin
