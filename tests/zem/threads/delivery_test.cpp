#include "zem/threads/delivery.h"

#include "support/stderr_of.h"
#include "types/encoding/ZEMencode.h"
#include "utils/base/optional_output.h"
#include "zem/net/routes.h"
#include "zem/objects/creation.h"
#include "zem/objects/users.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/named_services.h"
#include "zem/threads/recording.h"

namespace orbel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

/// A gateway to a peer that takes only what encodes, as a connection does.
class EncodingGateway final : public ZEMobject {
 public:
  EncodingGateway()
      : ZEMobject(ZEMdefineNewClass(ZEMstring("Test"), ZEMstring("EncodingGateway"), 0, 0, false, nullptr,
                                    nullptr, nullptr)) {}

  Ref<ZEMthread> performCall(int32_t* status, const ZEMinvocation& call) override {
    const bool encodes = encodeToString(ZEMtype(call.argv), kCompressedEncoding).has_value();
    if (encodes) forwarded.push_back(call.argv[2]);
    setIfWanted(status, encodes ? 0 : ZEM_UNENCODABLE);
    return {};
  }

  std::vector<ZEMtype> forwarded;  ///< the arguments of each call passed on
};

class Delivery : public Recording {
 protected:
  ZEMtype createGateway() {
    const auto keep = [this](ZEMthread* t) {
      note(t->callStack->thisMethod, ' ', t->callStack->argc);
      forwarded = t->callStack->argv();
      t->returnReply("from afar");
      return 0;
    };
    return environment.create(
        NativeClass("Gateway")
            .method("forwardMethodInvocation", keep)
            .method("reflectedMessage", keep)
            .method("relay", inSteps({[](ZEMthread* t) { sendFrom(t, argument(t, 0), "setMeta", {0}); }})));
  }

  const ZEMtype remote = ZEMoid(ZEMoidWords{1, 2, 3, 4, 5, 6}, ZEMassoc());
  ZEMtype forwarded;
};

TEST_F(Delivery, AFailedSendRaisesAndLeavesNothingToWaitFor) {
  const auto attempt = [&](ZEMthread* t, const ZEMtype& method, const ZEMtype& arguments,
                           const ZEMtype& destination, const ZEMtype& replyTo) {
    t->setOwnResult("stale");
    t->setResultPending();
    const int32_t status = t->sendMessage(method, 0, arguments, destination, replyTo);
    EXPECT_FALSE(t->suspendUnlessAnswered());
    EXPECT_TRUE(t->getReplyResult().isNil());
    return status;
  };
  environment.ask(scripted({[&](ZEMthread* t) {
                    const ZEMtype& self = t->getThisObject();
                    EXPECT_EQ(attempt(t, 1, ZEMset(), self, {}), -1);
                    EXPECT_EQ(attempt(t, "a", ZEMarray(), self, {}), -1);
                    EXPECT_EQ(attempt(t, "b", ZEMset(), 7, {}), -1);
                    EXPECT_EQ(attempt(t, "c", ZEMset(), self, "me"), -1);
                    EXPECT_EQ(attempt(t, "d", ZEMset(), "/Nowhere", {}), ZEM_UNDELIVERABLE);
                    EXPECT_EQ(attempt(t, "e", ZEMset(), remote, {}), ZEM_UNDELIVERABLE);
                    EXPECT_EQ(attempt(t, "f", ZEMset(), self, {}), ZEM_NO_SUCH_METHOD);
                    for (const ZEMtype& nowhere : {ZEMtype("/Nowhere"), remote}) {
                      t->setOwnResult("stale");
                      EXPECT_EQ(deliverInvocationAndWait(t, "w", 0, 0, ZEMarray(), nowhere),
                                ZEM_UNDELIVERABLE);
                      EXPECT_TRUE(t->getReplyResult().isNil());
                    }
                    EXPECT_EQ(sendMessageArgv(t, "g", 0, ZEMarray(), "/Nowhere", {}), -1);
                    EXPECT_EQ(t->callMethodWithSetArgument("h", 0, ZEMset()), -1);
                    EXPECT_TRUE(ZEMokToAssignTypes(ZEM_INT64, ZEM_INT32, t));
                    EXPECT_FALSE(ZEMokToAssignTypes(ZEM_DOUBLE, ZEM_INT64, t));
                  }}),
                  "run");
  EXPECT_THAT(journal, ElementsAre("handleException badMethodType", "handleException badDestinationType b",
                                   "handleException noSuchObject d", "handleException noSuchObject e",
                                   "handleException noSuchObject w", "handleException noSuchObject w",
                                   "handleException badDestinationType g", "handleException noSuchMethod h",
                                   "handleException badType 4 2"));
}

TEST_F(Delivery, ManyQueuedExceptionsDrain) {
  environment.ask(environment.create(NativeClass("A").method("run", inSteps({[](ZEMthread* t) {
                                                               for (int i = 0; i < 100000; ++i)
                                                                 t->generateException("oops");
                                                             }}))),
                  "run");
  EXPECT_EQ(counter("totalThreadsDeleted"), 100001U);
}

TEST_F(Delivery, ARemoteOIDGoesThroughTheGatewayOfItsRoute) {
  const ZEMtype gateway = createGateway();
  ASSERT_EQ(ZEMaddRoute(remote.asOID(), gateway.asOID(), 0), 0);
  EXPECT_EQ(environment.ask(remote, "m", {7}), ZEMtype("from afar"));
  EXPECT_THAT(journal, ElementsAre("forwardMethodInvocation 4"));
  EXPECT_EQ(forwarded,
            ZEMtype(ZEMarray::of({remote, "m", ZEMarray::of({7}), environment.caller()->threadOID()})));

  // The OID remembers its gateway. A reply has no reply-to, so the replying object stands as its sender.
  ZEMclearRoutes();
  const ZEMtype script =
      scripted({[&](ZEMthread* t) { deliverInvocationAndWait(t, "n", 0, 0, ZEMarray(), remote); },
                [&](ZEMthread* t) {
                  EXPECT_EQ(forwarded, ZEMtype(ZEMarray::of({remote, "n", 0U, ZEMarray()})));
                  t->fromObject = remote;
                  t->returnReply(t->getReplyResult());
                }});
  environment.ask(script, "run");
  EXPECT_EQ(forwarded, ZEMtype(ZEMarray::of({remote, "reply", ZEMarray::of({"from afar"}), script})));

  environment.send(gateway, "delete");
  const ZEMtype sender = environment.create(
      notingClass("Sender").method("run", inSteps({[&](ZEMthread* t) { sendFrom(t, remote, "o"); }})));
  EXPECT_THAT(stderrOf([&] { environment.ask(sender, "run"); }),
              HasSubstr("Proxy defined, but no instance in memory"));
  EXPECT_EQ(journal.back(), "handleException noSuchObject o");
}

TEST_F(Delivery, AReplyThatCannotBeEncodedAnswersNil) {
  ZEMregisterEncodings();
  const ZEMreferenceToData<EncodingGateway> gateway{new EncodingGateway};
  ASSERT_EQ(ZEMaddRoute(remote.asOID(), gateway->objectOID(), 0), 0);
  ZEMtype deep = ZEMarray();
  for (int i = 0; i <= kMaxNesting; ++i) deep = ZEMarray::of({deep});
  for (const auto& [result, unencodable] : {std::pair{ZEMtype("plain"), false}, std::pair{deep, true}}) {
    const ZEMtype script = scripted({[&](ZEMthread* t) {
      t->fromObject = remote;
      EXPECT_EQ(t->returnReply(result), 0);
    }});
    const std::string errors = stderrOf([&] { environment.ask(script, "run"); });
    EXPECT_EQ(errors.find("reply cannot be encoded, answering nil") != std::string::npos, unencodable)
        << errors;
  }
  EXPECT_THAT(gateway->forwarded, ElementsAre(ZEMarray::of({"plain"}), ZEMarray::of({ZEMtype()})));
  ZEMclearRoutes();
}

// A front passes its caller's reply-to on to two workers. The second answer comes while the caller awaits
// its next request, and is not taken for that request's answer.
TEST_F(Delivery, AnAnswerPassedOnTwiceAnswersOnlyTheRequestItWasPassedFor) {
  const auto idle = [](ZEMthread*) {};
  NativeClass worker("Worker");
  worker.method("quick", replying([](ZEMthread*) { return "quick"; }));
  worker.method("late", inSteps({idle, idle, [](ZEMthread* t) { t->returnReply("late"); }}));
  const ZEMtype first = environment.create(worker);
  const ZEMtype second = environment.create(worker);
  const ZEMtype front = environment.create(
      NativeClass("Front").method("pass", inSteps({[&](ZEMthread* t) {
                                    t->sendMessage("quick", 0, ZEMset(), first, t->fromObject);
                                    t->sendMessage("late", 0, ZEMset(), second, t->fromObject);
                                  }})));
  const ZEMtype slow = environment.create(NativeClass("Slow").method(
      "slow", inSteps({idle, idle, idle, idle, idle, idle, [](ZEMthread* t) { t->returnReply("own"); }})));
  environment.send(scripted({[&](ZEMthread* t) { sendAndWait(t, front, "pass"); },
                             [&](ZEMthread* t) {
                               note("pass gets ", t->getReplyResult());
                               sendAndWait(t, slow, "slow");
                             },
                             [&](ZEMthread* t) { note("slow gets ", t->getReplyResult()); }}),
                   "run");
  environment.run();
  EXPECT_THAT(journal, ElementsAre("pass gets quick", "slow gets own"));
}

TEST_F(Delivery, AMetaObjectGetsEverySendButItsOwn) {
  const ZEMtype meta = createGateway();
  const ZEMtype object = environment.create(NativeClass("A").method("m", noting()));
  environment.ask(object, "setMeta", {meta});
  environment.ask(object, "m");
  environment.ask(meta, "relay", {object});
  environment.ask(object, "m");
  EXPECT_THAT(journal, ElementsAre("reflectedMessage 4", "m"));
}

TEST_F(Delivery, AServiceIsReachedByNameAndOnlyItsOwnerRemovesIt) {
  const auto builtin = [](auto call) {
    return replying([call](ZEMthread* t) {
      ZEMtype result;
      call(t, result);
      return result;
    });
  };
  NativeClass server("Server");
  server.method("m", noting());
  server.method("add", builtin([](ZEMthread* t, ZEMtype& result) {
                  registerService(t, result, argument(t, 0), t->getThisObject(), argument(t, 1));
                }));
  server.method("remove", builtin([](ZEMthread* t, ZEMtype& result) {
                  unregisterService(t, result, argument(t, 0), t->getThisObject());
                }));
  const ZEMtype owner = environment.create(server);
  const ZEMtype other = environment.create(server);

  EXPECT_EQ(environment.ask(owner, "add", {"/A", 0}), 1);
  EXPECT_EQ(environment.ask(other, "add", {"/A", 0}), 0);
  EXPECT_EQ(environment.ask(other, "add", {"/a", int64_t{1}}), -1);
  EXPECT_EQ(environment.ask(other, "add", {"/a", uint8_t{2}}), 1);
  EXPECT_EQ(environment.ask(other, "add", {std::string(kLongestServiceName + 1, 'n'), 0}), -1);
  EXPECT_EQ(environment.ask(other, "add", {std::string(kLongestServiceName, 'n'), 0}), 1);
  EXPECT_EQ(environment.ask(other, "remove", {std::string(kLongestServiceName, 'n')}), 1);
  environment.ask("/A", "m", {1});
  EXPECT_THAT(journal, ElementsAre("m 1"));

  ZEMtype result;
  listRegisteredServices(nullptr, result, "all");
  EXPECT_EQ(result.asAssoc().size(), 2U);
  listRegisteredServices(nullptr, result, 7);
  EXPECT_EQ(result.asAssoc().size(), 1U);
  EXPECT_EQ(result["/a"], other);

  EXPECT_EQ(environment.ask(other, "remove", {"/A"}), -1);
  lookupLocalService(nullptr, result, "/A");
  EXPECT_EQ(result, owner);
  EXPECT_EQ(environment.ask(owner, "remove", {"/A"}), 1);
  lookupLocalService(nullptr, result, "/A");
  EXPECT_TRUE(result.isNil());

  registerService(environment.caller(), result, "/Orphan", owner, 0);
  unregisterService(environment.caller(), result, "/Orphan", owner);
  EXPECT_EQ(result, -1);
}

TEST_F(Delivery, OnlyTheCallerIsAnsweredStraightAndAnyOtherThroughItsOID) {
  // The server holds the waiter's call; a thread of another user that names the waiter as its reply-to
  // is not its callee, so its reply meets the waiter's ACL.
  ZEMtype waiter;
  ZEMtype held;
  const ZEMtype server = environment.create(
      NativeClass("Server").method("hold", inSteps({[&](ZEMthread* t) {
                                                      waiter = t->fromObject;
                                                      held = t->threadOID();
                                                      t->suspendThread();
                                                    },
                                                    [](ZEMthread* t) { t->returnReply("genuine"); }})));
  environment.send(scripted({[&](ZEMthread* t) { sendAndWait(t, server, "hold"); },
                             [&](ZEMthread* t) { note("answered ", t->getReplyResult()); }}),
                   "run");
  environment.run();
  ASSERT_TRUE(waiter.isOID());
  const ZEMtype forger = scripted({[&](ZEMthread* t) {
    ASSERT_EQ(setThreadUser(t, "#stranger", "secret"), 0);
    t->fromObject = waiter;
    t->returnReply("forged");
  }});
  environment.send(forger, "run");
  EXPECT_THAT(stderrOf([&] { environment.run(); }), HasSubstr("Not authorized to invoke method reply"));
  environment.send(held, "releaseThread");
  environment.run();
  EXPECT_THAT(journal, ElementsAre("answered genuine", "handleException notAuthorized reply"));
}

TEST_F(Delivery, TheEndOfCreateIsReportedOnceEvenWhenItRepliesAndFails) {
  const ZEMtype parent = environment.create(NativeClass("Parent").method("threadTerminated", noting()));
  NativeClass child("Child");
  child.method(
      "create", [](ZEMthread* t) { return t->returnReply(1) - 1; }, ZEM_INVOKE_DIRECT);
  const auto oid = createObject(child.record(), parent.asOID()->attributes(), 0, ZEMarray(), nullptr,
                                environment.caller(), &parent.asOID());
  environment.run();
  ASSERT_EQ(journal.size(), 1U);
  note("threadTerminated ", ZEMtype(*oid));
  EXPECT_EQ(journal[0], journal[1]);
  EXPECT_EQ(liveThreads(), 0U);
}

}  // namespace
}  // namespace orbel::test
