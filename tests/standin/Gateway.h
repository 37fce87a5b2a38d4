#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "standin/Link.h"
#include "zem/objects/ZEMobject.h"
#include "zem/threads/ZEMthread.h"

namespace standin {

/// The object through which the environment reaches one client. It answers "forwardMethodInvocation" at
/// once, for anyone and on any kernel thread, and holds all that the client has in the environment: its
/// route, its services and the callers that wait for it.
class Gateway final : public ZEMobject {
 public:
  /// Call it while the environment boots.
  static void defineClass();

  /// `asker` stands as the caller of each request that the client sends, and numbers those that ask for an
  /// answer.
  explicit Gateway(const ZEMthread* asker);

  /// Routes the client's birthplace through `link`, which must last until `close`. False when another
  /// client has that route.
  [[nodiscard]] bool open(Link& link, const ZEMoid& client);

  /// Withdraws the route and the services. A thread that still awaits a request that this client was to
  /// answer gets nil as its answer, and another client that waits is told through `giveUpOnReply`.
  void close();

  /// Registers a service, and posts `confirmation` ahead of any request for it. False when the name is taken.
  [[nodiscard]] bool addService(const ZEMstring& name, const ZEMoid& oid,
                                const orbel::Envelope& confirmation);

  /// Whether `oid` names the client or one of its objects, which the route to the client reaches.
  [[nodiscard]] bool speaksFor(const ZEMoid& oid);

  /// The client has sent a reply to `caller`: the request that it answers, when a request that `caller`
  /// sent through this client asked for one and has not had its answer yet. The wire names no request, so
  /// the client is taken to answer a caller's requests in the order in which it got them.
  [[nodiscard]] std::optional<orbel::Request> takeReply(const ZEMoid& caller);

  /// The client's request `number`, which asks for an answer, is about to be delivered: the first answer to
  /// it goes to the client, and any further one is dropped, as a local asker drops it.
  void awaitAnswer(uint32_t number);

  /// The client's request `number` reached nobody, so nothing answers it.
  void forgetRequest(uint32_t number);

  /// A request of this client will never be answered. The wire has no message for that, so a client that
  /// offers no service, and would only wait for ever, is disconnected.
  void giveUpOnReply();

  orbel::Ref<ZEMthread> performCall(int32_t* status, const ZEMinvocation& call) override;

 private:
  /// One that awaits answers from the client: a thread, or an object here or elsewhere.
  struct Caller {
    ZEMoid oid;
    std::deque<orbel::Request> unanswered;  ///< oldest first
  };

  int32_t forward(const ZEMinvocation& call);

  using Awaited = std::deque<uint32_t>::iterator;

  /// When `call` passes on an answer to a request of the client's: where that request stands among those
  /// that await their answer, or the end when it has had one. None for an answer to anyone else's
  /// request, or to none. Expects mutex_.
  std::optional<Awaited> awaitedRequest(const ZEMinvocation& call);

  std::mutex mutex_;
  Link* link_ = nullptr;  ///< null unless open
  std::optional<ZEMoid> client_;
  std::vector<ZEMstring> services_;
  std::map<ZEMoidWords, Caller> callers_;
  const ZEMthread* const asker_;  ///< only ever compared: it may be gone
  std::deque<uint32_t> awaited_;  ///< the client's requests that await their first answer, oldest first
};

/// Hands `result`, the answer to `request`, to the language thread that `oid` names; false when it names
/// none. A thread's OID admits only the thread's own user, which a client never is.
bool replyToThread(const ZEMoid& oid, const ZEMtype& result, const orbel::Request& request);

}  // namespace standin
