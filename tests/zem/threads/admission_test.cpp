#include "zem/objects/admission.h"

#include <algorithm>
#include <vector>

#include "support/stderr_of.h"
#include "types/system/debug_flags.h"
#include "utils/logging/log.h"
#include "zem/objects/acl.h"
#include "zem/objects/method_lookup.h"
#include "zem/objects/users.h"
#include "zem/threads/recording.h"

namespace orbel::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class Admission : public Recording {
 protected:
  /// An object that a suspended thread holds until `release` is called.
  ZEMtype heldObject(NativeClass objectClass) {
    objectClass.method("hold", inSteps({[this](ZEMthread* t) {
                         holder = t->threadOID();
                         t->suspendThread();
                       }}));
    const ZEMtype object = environment.create(objectClass);
    environment.ask(object, "hold");
    return object;
  }

  void release() { environment.ask(holder, "releaseThread"); }

  ZEMtype holder;
};

TEST_F(Admission, ASuspendedThreadKeepsItsObjectAndTheOthersFollowInOrder) {
  const ZEMtype object = heldObject(NativeClass("A").method("m", noting()));
  for (int i : {1, 2, 3}) environment.ask(object, "m", {i});
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_EQ(counter("totalThreadsDelayed"), 3U);
  release();
  EXPECT_THAT(journal, ElementsAre("m 1", "m 2", "m 3"));
  EXPECT_EQ(instanceOf(object)->totalThreadCount, 0U);
}

// A send keeps no thread while it waits, but takes its turn, its grant and its thread's number as a
// delayed thread does, also when a grant lets its method in.
TEST_F(Admission, SendsAndDelayedThreadsWaitInOneOrder) {
  std::vector<uint32_t> numbers;
  const Body numbered = [&](ZEMthread* t) {
    numbers.push_back(t->instanceNumber);
    return noting()(t);
  };
  const ZEMtype oid =
      heldObject(NativeClass("A").method("m", numbered).method("g", numbered).method("h", numbered));
  const auto delayThread = [&](const char* method, int number) {
    const ZEMarray arguments = ZEMarray::of({number});
    EXPECT_TRUE(instanceOf(oid)->performCall(nullptr, {.method = method,
                                                       .target = oid.asOID(),
                                                       .argc = 1,
                                                       .argv = arguments,
                                                       .caller = environment.caller()}));
  };
  delayThread("m", 1);
  environment.send(oid, "m", {2});
  delayThread("m", 3);
  environment.send(oid, "m", {4});
  environment.send(oid, "g", {5});
  delayThread("g", 6);
  delayThread("h", 7);
  environment.send(oid, "h", {8});
  EXPECT_EQ(counter("totalThreadsDelayed"), 8U);
  EXPECT_EQ(instanceOf(oid)->totalThreadCount, 9U);

  // Each grant lets in the earliest of its method, whether that waits as a send or as a thread.
  allowConcurrentMethod(instanceOf(oid), "g", ZEM_EVERY_LEVEL, false);
  allowConcurrentMethod(instanceOf(oid), "h", ZEM_EVERY_LEVEL, false);
  environment.run();
  EXPECT_THAT(journal, ElementsAre("g 5", "h 7"));
  release();
  EXPECT_THAT(journal, ElementsAre("g 5", "h 7", "m 1", "m 2", "m 3", "m 4", "g 6", "h 8"));
  ASSERT_EQ(numbers.size(), 8U);
  const std::vector byArrival{numbers[2], numbers[3], numbers[4], numbers[5],
                              numbers[0], numbers[6], numbers[1], numbers[7]};
  EXPECT_TRUE(std::is_sorted(byArrival.begin(), byArrival.end()));
  EXPECT_EQ(liveThreads(), 0U);
}

// The thread that deleted its object still holds it, so a call that comes now would otherwise wait behind
// it, and never be admitted: admission refuses it, as a thread or as a send that keeps no thread.
TEST_F(Admission, ACallToADeletedObjectIsRefusedWhileAThreadStillRunsThere) {
  const auto deleteAndCall = [&](ZEMthread* t) {
    ZEMobjectInstance* const object = t->object();
    object->deleteObject(t);
    ASSERT_EQ(object->activeThreadCount, 1U);
    const ZEMinvocation call{
        .method = "m", .target = t->getThisObject().asOID(), .argv = ZEMarray(), .caller = t};
    uint32_t level = 0;
    ZEMinvocationData* const found = findMethod(object, &level, call);
    ThreadMakings makings(found, level, call);
    uint32_t active = 0;
    ASSERT_FALSE(waitWithoutThread(object, makings, &active));
    const Ref thread(new ZEMthread(object, std::move(makings)));
    thread->removeReference();
    EXPECT_EQ(admitThread(object, thread.get()).outcome, AdmissionResult::ObjectDeleted);
    int32_t status = 0;
    object->postCall(&status, call);
    EXPECT_EQ(status, ZEM_UNDELIVERABLE);
  };
  environment.ask(
      environment.create(NativeClass("A").method("m", noting()).method("quit", inSteps({deleteAndCall}))),
      "quit");
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_EQ(liveThreads() + liveObjects(), 0U);
}

TEST_F(Admission, ReleasingTheHoldLetsOthersInOnce) {
  const ZEMtype object = heldObject(NativeClass("A").method("m", noting()));
  environment.ask(object, "m");
  environment.ask(holder, "setAsPreemptable");
  environment.ask(holder, "setAsPreemptable");
  EXPECT_THAT(journal, ElementsAre("m"));
  release();
  EXPECT_EQ(instanceOf(object)->activeThreadCount, 0U);
}

TEST_F(Admission, GrantsGoByNameAndLevelAndAreUsedUpUnlessKept) {
  NativeClass("Base").method("low", noting());
  const ZEMtype oid = heldObject(NativeClass("Derived", {"Base"}).method("high", noting()));
  ZEMobjectInstance* object = instanceOf(oid);
  for (int i : {1, 2}) environment.ask(oid, "high", {i});

  allowConcurrentForClass(object, "high", "Base", true);
  allowConcurrentForClass(object, "high", ".", false);
  allowConcurrentMethod(object, "low", 1, false);
  for (int i : {3, 4}) environment.ask(oid, "low", {i});
  EXPECT_THAT(journal, ElementsAre("high 1", "low 3"));

  allowConcurrentForClass(object, "low", "Unknown", true);
  for (int i : {5, 6}) environment.ask(oid, "low", {i});
  EXPECT_THAT(journal, ElementsAre("high 1", "low 3", "low 4", "low 5", "low 6"));
  EXPECT_EQ(counter("totalThreadsAllowed"), 3U);

  release();
  EXPECT_EQ(environment.ask(oid, "listAllowedMethods"),
            ZEMtype(ZEMarray::of({ZEMarray::of({"high", 1, 1}), ZEMarray::of({"low", 1, 3})})));
}

TEST_F(Admission, ALongQueueOfDirectCallsDrainsInOrder) {
  constexpr int kCalls = 100000;
  int next = 0;
  const ZEMtype object = heldObject(NativeClass("A").method(
      "m", [&](ZEMthread* t) { return next += argument(t, 0) == next; }, ZEM_INVOKE_DIRECT));
  for (int i = 0; i < kCalls; ++i) environment.send(object, "m", {i});
  release();
  EXPECT_EQ(next, kCalls);
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_F(Admission, AnUnsupportedModeLeavesTheObjectFree) {
  const ZEMtype object =
      environment.create(NativeClass("A").method("odd", noting(), 9).method("m", noting()));
  EXPECT_THAT(stderrOf([&] { environment.ask(object, "odd"); }),
              HasSubstr("Invocation mode 9 not supported."));
  environment.ask(object, "m");
  EXPECT_THAT(journal, ElementsAre("m"));
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_F(Admission, ARefusalRaisesOnceAndCoversTheQualifiedName) {
  const ZEMtype account = environment.create(NativeClass("Account").method("deposit", noting()));
  ZEMassoc forbidden;
  forbidden["deposit"] = 1;
  ZEMassoc acl;
  addACLEntry(acl, defaultUserName(), 1, forbidden);
  const ZEMtype guarded = ZEMoid(instanceOf(account), acl);
  const ZEMtype script = scripted({[&](ZEMthread* t) {
    EXPECT_EQ(sendFrom(t, guarded, "deposit"), ZEM_NOT_AUTHORIZED);
    EXPECT_EQ(sendFrom(t, guarded, "Account:deposit"), ZEM_NOT_AUTHORIZED);
    EXPECT_EQ(sendFrom(t, guarded, "withdraw"), ZEM_NO_SUCH_METHOD);
  }});
  environment.ask(script, "run");
  EXPECT_THAT(journal, ElementsAre("handleException notAuthorized deposit",
                                   "handleException notAuthorized Account:deposit"));

  // The script hears of its own failures even through an OID whose list forbids its handler, which a
  // caller of its own may not invoke there.
  journal.clear();
  forbidden["handleException"] = 1;
  addACLEntry(acl, defaultUserName(), 1, forbidden);
  const ZEMtype narrowed = ZEMoid(instanceOf(script), acl);
  environment.ask(narrowed, "run");
  EXPECT_THAT(journal, ElementsAre("handleException notAuthorized deposit",
                                   "handleException notAuthorized Account:deposit"));
  journal.clear();
  EXPECT_EQ(sendFrom(environment.caller(), narrowed, "handleException", {"forged"}), ZEM_NOT_AUTHORIZED);
  environment.run();
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(Admission, TracesFollowAnInvocationThroughItsDelay) {
  const ZEMtype object = heldObject(NativeClass("A").method("m", [](ZEMthread*) { return -1; }));
  const std::string number = std::to_string(instanceOf(object)->objectClass->key) + ":1";
  app_logMask.set(kLogInfo);
  debugFlag.set(ZEM_DEBUG_METHODS | ZEM_DEBUG_BLOCKED | ZEM_DEBUG_THREADS | ZEM_DEBUG_ARGS);
  environment.caller()->noteLineNumber(7, "a.qal2");
  const std::string log = stderrOf([&] {
    environment.send(object, "m", {5});
    release();
  });
  EXPECT_THAT(log, AllOf(HasSubstr(" At a.qal2:7 INVOKE METHOD m ON OBJECT A " + number + " level=-1\n"),
                         HasSubstr("argc=1 argv="),
                         HasSubstr("At a.qal2:7 Threads active=1, method m not allowed, thread queued...\n"),
                         HasSubstr("\tMETHOD=m OBJECT=" + number + " level=-1\n"),
                         HasSubstr("Thread method hold on object=" + number + " terminated.\n"),
                         HasSubstr("Thread terminated, releasing queued thread...\n"),
                         HasSubstr(number + " terminated with exitStatus=-1.\n")));
}

TEST_F(Admission, ACallThatTheEndedThreadTakesOnIsTracedAsOneAdmittedInTurn) {
  const ZEMtype object = heldObject(NativeClass("A").method("m", noting()));
  app_logMask.set(kLogInfo);
  debugFlag.set(ZEM_DEBUG_BLOCKED);
  const std::string log = stderrOf([&] {
    for (int i : {1, 2}) environment.send(object, "m", {i});
    release();
  });
  const auto count = [&log](const std::string& text) {
    size_t found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count("Thread terminated, releasing queued thread...\n"), 2U) << log;
  EXPECT_EQ(count("\tmethod=m\n"), 2U) << log;
}

// The calls that wait for an object run one after the other on the thread of the first, where each starts
// with a fresh frame, statistics, rights, result and number, whatever the call before it left there.
TEST_F(Admission, ADrainedCallStartsAfreshWhateverTheCallBeforeLeft) {
  std::vector<const ZEMthread*> threads;
  std::vector<uint32_t> numbers;
  const Body dirtying = [&](ZEMthread* t) {
    threads.push_back(t);
    numbers.push_back(t->instanceNumber);
    EXPECT_EQ(t->totalSlices.load(), 0U);
    EXPECT_EQ(t->totalTicks.load(), 0U);
    EXPECT_TRUE(local(t, 0).isNil());
    EXPECT_TRUE(t->threadErrorCode.isNil());
    EXPECT_TRUE(t->getReplyResult().isNil());
    EXPECT_TRUE(t->fromObject.isNil());
    EXPECT_EQ(t->getUserID(), environment.caller()->getUserID());
    EXPECT_FALSE(t->objectModifiedFlag || t->answerGiven || t->sourceLine != 0);
    local(t, 0) = ZEMtype("left over");
    t->threadErrorCode = 5;
    t->setOwnResult(ZEMtype(7));
    t->noteObjectModified();
    t->noteLineNumber(12, "m.qal2");
    EXPECT_GE(setThreadUser(t, "#mallory", "secret"), 0);
    return noting()(t);
  };
  const ZEMtype object = heldObject(NativeClass("A").method("m", dirtying));
  for (int i : {1, 2, 3}) environment.send(object, "m", {i});
  release();
  EXPECT_THAT(journal, ElementsAre("m 1", "m 2", "m 3"));
  ASSERT_EQ(threads.size(), 3U);
  EXPECT_THAT(threads, ElementsAre(threads[0], threads[0], threads[0]));
  EXPECT_TRUE(numbers[0] < numbers[1] && numbers[1] < numbers[2]);
  EXPECT_EQ(liveThreads(), 0U);
  EXPECT_EQ(instanceOf(object)->totalThreadCount, 0U);
}

// Whoever holds the OID of a thread may still send to it, so the next call gets a thread of its own.
TEST_F(Admission, AThreadWhoseOIDWasMadeTakesOnNoOtherCall) {
  ZEMtype first;
  const Body body = [&](ZEMthread* t) {
    if (first.isNil()) {
      first = t->threadOID();
    } else {
      EXPECT_NE(first.asOID()->targetObject(), t);
    }
    return noting()(t);
  };
  const ZEMtype object = heldObject(NativeClass("A").method("m", body));
  for (int i : {1, 2}) environment.send(object, "m", {i});
  release();
  EXPECT_THAT(journal, ElementsAre("m 1", "m 2"));
  EXPECT_EQ(liveThreads(), 0U);
}

// Request numbers go on rising from one call of a thread to the next, so that a late answer to a request
// of the call before is never taken for the answer to one of the next.
TEST_F(Admission, ALateAnswerToTheCallBeforeIsDroppedByTheNext) {
  Request earlier;
  const Body body = [&](ZEMthread* t) {
    if (earlier.asker == nullptr) {
      t->setResultPending();
      earlier = {t, t->runState.request()};
      t->setOwnResult(ZEMtype());
    } else {
      EXPECT_EQ(earlier.asker, t);
      t->setResultPending();
      t->takeAnswer(ZEMtype("late"), earlier);
      t->takeAnswer(ZEMtype("late again"), earlier);
      EXPECT_FALSE(t->runState.hasReply());
      t->takeAnswer(ZEMtype("due"), {t, t->runState.request()});
      EXPECT_EQ(t->getReplyResult(), ZEMtype("due"));
    }
    return noting()(t);
  };
  const ZEMtype object = heldObject(NativeClass("A").method("m", body));
  for (int i : {1, 2}) environment.send(object, "m", {i});
  release();
  EXPECT_THAT(journal, ElementsAre("m 1", "m 2"));
}

TEST_F(Admission, ADrainedCallThatDeletesItsObjectEndsTheCallsThatWaitBehindIt) {
  const Body deleting = [this](ZEMthread* t) {
    note("quit");
    t->object()->deleteObject(t);
    t->exitRoutine();
    return 0;
  };
  const ZEMtype object = heldObject(NativeClass("A").method("m", noting()).method("quit", deleting));
  environment.send(object, "m", {1});
  environment.send(object, "quit");
  for (int i : {2, 3}) environment.send(object, "m", {i});
  testing::internal::CaptureStdout();
  release();
  testing::internal::GetCapturedStdout();
  EXPECT_THAT(journal, ElementsAre("m 1", "quit"));
  EXPECT_EQ(liveThreads() + liveObjects(), 0U);
}

}  // namespace
}  // namespace orbel::test
