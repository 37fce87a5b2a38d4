#include "standin/Gateway.h"

#include <algorithm>
#include <iostream>
#include <syncstream>

#include "utils/base/optional_output.h"
#include "zem/net/routes.h"
#include "zem/objects/ZEMinvocation.h"
#include "zem/objects/status.h"
#include "zem/objects/users.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/named_services.h"
#include "zem/threads/thread_names.h"
#include "zem/threads/tracing.h"

namespace standin {
namespace {

enum ForwardedCallIndex : ARRAY_SUBSCRIPT_t { kDestination, kMethodName, kArguments, kSender };

ZEMclass* gatewayClass = nullptr;

/// The services that one client may hold, so that it cannot fill the environment with them.
constexpr size_t kMostServicesPerClient = 64;

/// The client's requests whose answer the gateway awaits. A request that is never answered, as one whose
/// method ends without an answer, would otherwise be kept for as long as the client stays; beyond this
/// many the oldest is forgotten, and an answer that still comes for it is dropped.
constexpr size_t kMostAwaitedAnswers = 16384;

/// A name that is refused for its length is shown only in part.
void announceService(const ZEMstring& name, const std::string& event) {
  constexpr size_t kShownBytes = orbel::kLongestServiceName;
  const std::string_view shown = name.view().substr(0, kShownBytes);
  std::osyncstream(std::cout) << "service " << shown << (shown.size() < name.length() ? "..." : "") << ' '
                              << event << std::endl;
}

orbel::Envelope envelopeOf(const ZEMinvocation& call) {
  const ZEMuserRecord* user = call.caller ? userKeyOfThread(call.caller) : nullptr;
  return {.destination = call.argv[kDestination],
          .methodName = call.argv[kMethodName],
          .arguments = call.argv[kArguments],
          .fromObject = call.argv[kSender],
          .context = call.caller ? call.caller->threadContext : ZEMassoc(),
          .userName = user ? user->name : ZEMstring("")};
}

bool isReplyMethod(const ZEMtype& method) {
  return method.isString() && method.asString() == orbel::threadNames().reply.text;
}

bool asksForReply(const orbel::Envelope& envelope) {
  return envelope.fromObject.isOID() && !isReplyMethod(envelope.methodName);
}

/// A caller in another environment learns through its own gateway that an answer will not come.
void giveUpElsewhere(const ZEMoid& caller) {
  if (caller->isInternal()) return;
  const std::optional<ZEMoid> route = ZEMfindRoute(caller);
  const auto via = route ? (*route)->retainTarget() : std::nullopt;
  if (auto* gateway = via ? dynamic_cast<Gateway*>(via->storage()) : nullptr) gateway->giveUpOnReply();
}

/// Answers nil to each request that the caller is owed, once. A thread takes it only while it awaits that
/// request, so a request that it has given up on answers none of its later ones.
void releaseCaller(const ZEMoid& caller, const std::deque<orbel::Request>& unanswered) {
  std::vector<orbel::Request> owed;
  for (const orbel::Request& request : unanswered) {
    if (std::ranges::find(owed, request) == owed.end()) owed.push_back(request);
  }
  for (const orbel::Request& request : owed) {
    if (!replyToThread(caller, ZEMtype(), request)) return giveUpElsewhere(caller);
  }
}

}  // namespace

void Gateway::defineClass() {
  gatewayClass = ZEMdefineNewClass(ZEMstring("Standin"), ZEMstring("ClientGateway"), 0, 0, false, nullptr,
                                   nullptr, nullptr);
}

Gateway::Gateway(const ZEMthread* asker) : ZEMobject(gatewayClass), asker_(asker) {}

bool Gateway::open(Link& link, const ZEMoid& client) {
  const std::lock_guard lock(mutex_);
  if (ZEMaddRoute(client, objectOID(), 1) != 0) return false;
  link_ = &link;
  client_ = client;
  return true;
}

void Gateway::close() {
  std::map<ZEMoidWords, Caller> waiting;
  {
    const std::lock_guard lock(mutex_);
    link_ = nullptr;
    ZEMremoveRoute(*client_);
    client_.reset();
    for (const ZEMstring& name : services_) {
      orbel::removeHostService(name);
      announceService(name, "withdrawn");
    }
    waiting.swap(callers_);
  }
  for (const auto& [words, caller] : waiting) releaseCaller(caller.oid, caller.unanswered);
}

bool Gateway::addService(const ZEMstring& name, const ZEMoid& oid, const orbel::Envelope& confirmation) {
  const std::lock_guard lock(mutex_);
  if (name.length() > orbel::kLongestServiceName) {
    announceService(
        name, "refused: the name is longer than " + std::to_string(orbel::kLongestServiceName) + " bytes");
    return false;
  }
  if (services_.size() >= kMostServicesPerClient) {
    announceService(name,
                    "refused: the client holds " + std::to_string(kMostServicesPerClient) + " services");
    return false;
  }
  if (!orbel::addHostService(name, oid)) {
    announceService(name, "refused: the name is taken");
    return false;
  }
  services_.push_back(name);
  if (!confirmation.destination.isNil()) link_->post(confirmation);
  announceService(name, "registered");
  return true;
}

bool Gateway::speaksFor(const ZEMoid& oid) {
  const std::lock_guard lock(mutex_);
  return client_ && ZEMsameBirthplace(*client_, oid);
}

std::optional<orbel::Request> Gateway::takeReply(const ZEMoid& caller) {
  const std::lock_guard lock(mutex_);
  const auto found = callers_.find(caller->words());
  if (found == callers_.end()) return std::nullopt;
  std::deque<orbel::Request>& unanswered = found->second.unanswered;
  const orbel::Request answered = unanswered.front();
  unanswered.pop_front();
  if (unanswered.empty()) callers_.erase(found);
  return answered;
}

void Gateway::awaitAnswer(uint32_t number) {
  const std::lock_guard lock(mutex_);
  // A number comes round again only after four thousand million requests; the one kept is stale.
  std::erase(awaited_, number);
  if (awaited_.size() >= kMostAwaitedAnswers) awaited_.pop_front();
  awaited_.push_back(number);
}

void Gateway::forgetRequest(uint32_t number) {
  const std::lock_guard lock(mutex_);
  std::erase(awaited_, number);
}

std::optional<Gateway::Awaited> Gateway::awaitedRequest(const ZEMinvocation& call) {
  if (!call.caller || call.caller->answers.asker != asker_) return std::nullopt;
  return std::ranges::find(awaited_, call.caller->answers.number);
}

void Gateway::giveUpOnReply() {
  const std::lock_guard lock(mutex_);
  if (link_ && services_.empty()) link_->finish();
}

orbel::Ref<ZEMthread> Gateway::performCall(int32_t* status, const ZEMinvocation& call) {
  const bool forwards = call.method == orbel::threadNames().forwardMethodInvocation.text;
  orbel::setIfWanted(status, forwards ? forward(call) : ZEM_NO_SUCH_METHOD);
  return {};
}

int32_t Gateway::forward(const ZEMinvocation& call) {
  const orbel::Envelope envelope = envelopeOf(call);
  const std::lock_guard lock(mutex_);
  if (!link_) return ZEM_UNDELIVERABLE;
  // The wire names no request, so the client takes whatever answer comes for the answer to its oldest
  // pending request: it gets only the first answer to a request that it sent itself. An answer that a
  // thread gives by hand while it answers no request of the client's, as a service does that answers later
  // from another thread, is passed on only while the client awaits an answer.
  const bool answers = isReplyMethod(envelope.methodName);
  const auto awaited = answers ? awaitedRequest(call) : std::nullopt;
  if (answers && !awaited && awaited_.empty()) {
    ZEM_TRACE(ZEM_DEBUG_METHODS, appErr, "answer dropped: the client awaits none");
    return 0;
  }
  if (awaited == awaited_.end()) {
    ZEM_TRACE(ZEM_DEBUG_METHODS, appErr, "answer dropped: request ", call.caller->answers.number,
              " of the client has had its answer");
    return 0;
  }
  switch (link_->post(envelope)) {
    case Link::Posted::Queued:
      break;
    case Link::Posted::Unencodable:
      // The runtime fails a request with an exception of its own, and answers a reply's caller with nil.
      return ZEM_UNENCODABLE;
    case Link::Posted::Ended:
      return ZEM_UNDELIVERABLE;
  }
  if (awaited) awaited_.erase(*awaited);
  if (asksForReply(envelope)) {
    const ZEMoid& caller = envelope.fromObject.asOID();
    callers_.try_emplace(caller->words(), Caller{caller, {}})
        .first->second.unanswered.push_back(orbel::requestAnswered(call));
  }
  return 0;
}

bool replyToThread(const ZEMoid& oid, const ZEMtype& result, const orbel::Request& request) {
  const auto target = oid->retainTarget();
  if (!target || !(*target)->isThread()) return false;
  static_cast<ZEMthread&>(**target).takeAnswer(result, request);
  return true;
}

}  // namespace standin
