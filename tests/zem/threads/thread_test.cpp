#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <random>
#include <vector>

#include "support/stderr_of.h"
#include "types/values/ZEMset.h"
#include "zem/objects/users.h"
#include "zem/threads/FrameStack.h"
#include "zem/threads/ZEMexecQueue.h"
#include "zem/threads/recording.h"
#include "zem/threads/thread_builtins.h"
#include "zem/threads/time_events.h"

namespace orbel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class Thread : public Recording {
 protected:
  ZEMtype onOwnPosixThread(Body body) {
    return environment.create(notingClass("Native").method("run", body, ZEM_INVOKE_NATIVE_THREAD));
  }
};

TEST_F(Thread, AReplyCountsWhereverItFallsAroundTheSuspension) {
  const auto noteResult = [this](ZEMthread* t) { note(t->getReplyResult()); };
  const ZEMtype script = scripted({
      [](ZEMthread* t) {
        t->setResultPending();
        ASSERT_TRUE(t->replyStillPending());
        t->setReplyResult("between test and suspension");
        t->suspendThread();
      },
      noteResult,
      [](ZEMthread* t) {
        t->setResultPending();
        ASSERT_TRUE(t->suspendUnlessAnswered());
        t->setReplyResult("before the slice has ended");
        EXPECT_EQ(executionQueue().queuedCount(), 0);
      },
      noteResult,
  });
  environment.ask(script, "run");
  EXPECT_THAT(journal, ElementsAre("between test and suspension", "before the slice has ended"));
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_F(Thread, AnEventResumesOnlyTheWaitForWhichItWasMade) {
  constexpr uint64_t kFirst = 4'000'000'000;
  const auto sleepUntil = [](uint64_t due) {
    return [due](ZEMthread* t) {
      postTimeEvent(new ZEMevent(due, *t));
      t->suspendThread();
    };
  };
  const Ref<ZEMthread> thread = start(scripted({
      [](ZEMthread* t) {
        ZEMevent(0, *t).deliver();
        t->suspendThread();
      },
      sleepUntil(kFirst),
      sleepUntil(kFirst + 1),
  }));
  executionQueue().runSlices(10);
  EXPECT_EQ(thread->callStack->programCounter, 2U);
  environment.send(thread->threadOID(), "releaseThread");
  executionQueue().runSlices(10);
  postTimeEvents(kFirst);
  EXPECT_EQ(thread->threadState(), ZEMthreadState::Suspended);
  postTimeEvents(kFirst + 1);
  EXPECT_EQ(thread->threadState(), ZEMthreadState::Runnable);
}

TEST_F(Thread, CallsReachOverridesAndNestDeeply) {
  constexpr int kDepth = 200000;
  const auto descend = [](ZEMthread* t) {
    const int depth = argument(t, 0).toNumber<int>();
    if (depth == kDepth) {
      t->callMethodWithSetArgument("bottom", 0, ZEMset());
    } else {
      t->callMethodWithSetArgument("descend", 0, ZEMset::of({depth + 1}));
    }
  };
  NativeClass("Base")
      .method("descend", inSteps({descend, [](ZEMthread* t) { t->returnReply(t->getReplyResult() + 1); }}))
      .method("bottom", replying([](ZEMthread*) { return -1; }));
  bool giveUp = false;
  const ZEMtype object =
      environment.create(NativeClass("Derived", {"Base"}).method("bottom", [&](ZEMthread* t) {
        ZEMtype called;
        inCalledMethod(t, called);
        return giveUp ? -1 : t->returnReply(called);
      }));
  EXPECT_EQ(environment.ask(object, "descend", {1}), kDepth + 1);
  giveUp = true;
  EXPECT_TRUE(environment.ask(object, "descend", {1}).isNil());
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_F(Thread, ACallFindsTheMethodsDefinedSinceTheLastOne) {
  const auto callAnswer = [](ZEMthread* t) { t->callMethodWithSetArgument("answer", 0, ZEMset::of({1})); };
  const auto passOn = [](ZEMthread* t) { t->returnReply(t->getReplyResult()); };
  NativeClass asking("Asking");
  asking.method("run", inSteps({callAnswer, passOn})).method("answer", replying([](ZEMthread*) {
                                                               return 1;
                                                             }));
  const ZEMtype object = environment.create(asking);
  EXPECT_EQ(environment.ask(object, "run"), 1);
  asking.method("answer", replying([](ZEMthread*) { return 2; }));
  EXPECT_EQ(environment.ask(object, "run"), 2);
}

TEST_F(Thread, InheritsUserAndContextOnlyFromACaller) {
  const ZEMtype script = scripted({[](ZEMthread* t) {
    t->threadContext["inner"] = 2;
    t->returnReply(t->threadContext["outer"]);
  }});
  environment.caller()->threadContext["outer"] = 1;
  EXPECT_EQ(environment.ask(script, "run"), 1);
  EXPECT_EQ(environment.caller()->threadContext.asAssoc().size(), 1U);
  EXPECT_EQ(start(script)->userID, environment.caller()->userID);

  const Ref<ZEMthread> orphan = instanceOf(script)->performCall(
      nullptr, {.method = "run", .target = script.asOID(), .argv = ZEMarray()});
  EXPECT_TRUE(orphan->userID.isNil());
  EXPECT_TRUE(orphan->threadOID().asOID()->attributes().empty());
}

TEST_F(Thread, ABadReplyToEndsTheThread) {
  const ZEMtype script = scripted({[](ZEMthread* t) {
    t->setPC(0);
    t->fromObject = 5;
    EXPECT_EQ(t->returnReply(1), -1);
  }});
  EXPECT_THAT(stderrOf([&] { environment.ask(script, "run"); }),
              HasSubstr("returnReply to object that is not an OID "));
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_F(Thread, AnswersAsAnObjectAndRaisesItsRefusalsInItself) {
  const Ref<ZEMthread> thread = start(scripted({[](ZEMthread* t) { t->suspendThread(); }}));
  const ZEMtype oid = thread->threadOID();
  environment.send(oid, "setAsPreemptable");
  environment.run();

  const ZEMtype ticks = environment.ask(oid, "getTickCount");
  EXPECT_EQ(ticks.type, ZEM_INT64);
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(environment.send(oid, "dance"), ZEM_NO_SUCH_METHOD);
  EXPECT_EQ(environment.send(oid, "handleException", {"custom", 1}), 0);
  setThreadUser(environment.caller(), "#stranger", "secret");
  EXPECT_EQ(environment.send(oid, "terminateThread"), ZEM_NOT_AUTHORIZED);
  environment.run();
  EXPECT_THAT(journal, ElementsAre("handleException noSuchMethod dance", "handleException custom 1",
                                   "handleException notAuthorized terminateThread"));
  EXPECT_EQ(thread->threadState(), ZEMthreadState::Suspended);
}

TEST_F(Thread, ThatIsHeldOrEndedInTheQueueOrWhileDelayedGetsNoSlice) {
  const ZEMtype script = scripted({[this](ZEMthread* t) { note(t->instanceNumber); }});
  const Ref<ZEMthread> threads[] = {start(script), start(script), start(script), start(script)};
  environment.send(threads[0]->threadOID(), "suspendThread");
  environment.send(threads[1]->threadOID(), "terminateThread");
  for (const char* method : {"suspendThread", "releaseThread"})
    environment.send(threads[3]->threadOID(), method);
  EXPECT_THAT(stderrOf([&] { environment.run(); }),
              HasSubstr("thread not still running, i=0 method=run threadState=1 thread="));
  EXPECT_THAT(journal, ElementsAre());

  environment.send(threads[0]->threadOID(), "releaseThread");
  environment.send(threads[0]->threadOID(), "terminateThread");
  EXPECT_THAT(stderrOf([&] { environment.run(); }), HasSubstr("threadState=4"));
  EXPECT_THAT(journal, ElementsAre(std::to_string(threads[2]->instanceNumber),
                                   std::to_string(threads[3]->instanceNumber)));
}

TEST_F(Thread, OnItsOwnPosixThreadRemembersAnEarlyResumeAndOutlivesItsReply) {
  const ZEMtype object = onOwnPosixThread([this](ZEMthread* t) {
    startThread(t);
    t->suspendThread();
    t->returnReply(5);
    pthread_testcancel();
    note("still here");
    return 0;
  });
  EXPECT_EQ(environment.ask(object, "run"), 5);
  EXPECT_THAT(journal, ElementsAre("still here"));
}

TEST_F(Thread, OnItsOwnPosixThreadIsUnwoundFromItsSuspension) {
  const Ref<ZEMthread> thread = start(onOwnPosixThread([this](ZEMthread* t) {
    const std::shared_ptr<void> guard(nullptr, [this](void*) { note("unwound"); });
    t->suspendThread();
    note("resumed");
    return 0;
  }));
  environment.run();
  environment.ask(thread->threadOID(), "handleException", {"x"});
  environment.ask(thread->threadOID(), "terminateThread");
  EXPECT_THAT(journal, ElementsAre("unwound", "handleException x"));
  EXPECT_EQ(thread->threadState(), ZEMthreadState::Terminated);
}

TEST_F(Thread, OnItsOwnPosixThreadIsCancelledOutsideTheRuntimeOnly) {
  std::promise<void> inside;
  std::promise<void> terminated;
  const ZEMtype callee = environment.create(NativeClass("Callee").method(
      "m",
      [&](ZEMthread*) {
        inside.set_value();
        terminated.get_future().wait();
        pthread_testcancel();
        note("send completed");
        return 0;
      },
      ZEM_INVOKE_DIRECT));
  const Ref<ZEMthread> thread = start(onOwnPosixThread([&](ZEMthread* t) {
    sendFrom(t, callee, "m");
#ifdef __SANITIZE_ADDRESS__
    __asan_handle_no_return();  // The sanitizer does not notice the frames that a cancellation skips.
#endif
    pthread_testcancel();
    note("not cancelled");
    return 0;
  }));
  inside.get_future().wait();
  thread->terminateThread();
  terminated.set_value();
  environment.run();
  EXPECT_THAT(journal, ElementsAre("send completed"));
  EXPECT_EQ(thread->threadState(), ZEMthreadState::Terminated);
}

TEST_F(Thread, TheQueueServesItsLevelsInRotation) {
  ZEMexecQueue queue;
  const ZEMtype script = scripted({});
  const Ref<ZEMthread> threads[] = {start(script), start(script), start(script), start(script)};
  threads[3]->priority = 7;
  queue.enqueue(threads[0].get(), 1);
  queue.enqueue(threads[1].get(), 1);
  queue.enqueue(threads[2].get(), 0);
  queue.enqueue(threads[3].get(), ZEMexecQueue::kOwnPriority);
  EXPECT_FALSE(queue.remove(threads[0].get(), 2));
  EXPECT_TRUE(queue.remove(threads[0].get(), -1));
  queue.enqueue(threads[0].get(), 1);

  Ref<ZEMthread> taken[3];
  uint32_t level = 1;
  ASSERT_EQ(queue.dequeue(taken, 3, &level, true), 3U);
  EXPECT_THAT((std::vector{taken[0].get(), taken[1].get(), taken[2].get()}),
              ElementsAre(threads[1].get(), threads[0].get(), threads[3].get()));
  EXPECT_EQ(level, 4U);
  EXPECT_EQ(queue.dequeue(taken, 1, &level, false), 0U);
  EXPECT_EQ(level, 0U);
  level = 3;
  EXPECT_EQ(queue.dequeue(taken, 2, &level, true), 1U);
  EXPECT_EQ(level, 0U);
  level = 2;
  EXPECT_EQ(queue.dequeue(taken, 1, &level, true), 0U);
  EXPECT_EQ(level, 2U);
}

TEST_F(Thread, RunnableThreadsTakeTurnsSliceBySlice) {
  const auto step = [this](ZEMthread* t) { note(argument(t, 0)); };
  const NativeClass stepper = NativeClass("Stepper").method("run", inSteps({step, step, step}));
  for (const char* name : {"a", "b"}) environment.send(environment.create(stepper), "run", {name});
  EXPECT_EQ(executionQueue().runSlices(5), 5U);
  EXPECT_THAT(journal, ElementsAre("a", "b", "a", "b", "a"));
}

TEST(SetIteration, StepsThroughTheMembersOnceUnderEachName) {
  using Step = const ZEMtype& (*)(int32_t*, const ZEMtype&);
  const Step steps[] = {nextSetMember, setStorageOrEmpty, QALnextIterator};
  for (const Step step : steps) {
    const ZEMtype set = ZEMset::of({7, "b"});
    int32_t exhausted = -1;
    EXPECT_EQ(step(&exhausted, set), 7);
    EXPECT_EQ(exhausted, 0);
    EXPECT_EQ(step(&exhausted, set), "b");
    EXPECT_EQ(exhausted, 0);
    const ZEMtype* end = &step(&exhausted, set);
    EXPECT_TRUE(end->isNil());
    EXPECT_EQ(exhausted, 1);
    for (const ZEMtype& other : {ZEMtype(3), ZEMtype(), ZEMtype(ZEMarray::of({1}))}) {
      exhausted = 0;
      EXPECT_EQ(&step(&exhausted, other), end);
      EXPECT_EQ(exhausted, 1);
    }
  }
}

/// Blocks of a frame stack, each filled with a byte of its own, so that an overlap shows as a changed byte.
class StackModel {
 public:
  void* take(size_t bytes) {
    auto* const block = static_cast<unsigned char*>(stack.take(bytes));
    const unsigned char mark = static_cast<unsigned char>(++made_);
    std::memset(block, mark, bytes);
    live_.push_back({block, bytes, mark});
    return block;
  }
  void give(size_t index) {
    const Live block = live_[index];
    EXPECT_EQ(std::count(block.start, block.start + block.bytes, block.mark), static_cast<long>(block.bytes));
    live_.erase(live_.begin() + static_cast<long>(index));
    stack.give(block.start);
  }
  size_t live() const { return live_.size(); }

  FrameStack stack;

 private:
  struct Live {
    unsigned char* start;
    size_t bytes;
    unsigned char mark;
  };
  std::vector<Live> live_;
  unsigned made_ = 0;
};

TEST(FrameStack, ReusesABlockGivenBackBelowTheTopOnlyOnceTheTopHasComeDownToIt) {
  StackModel model;
  void* const first = model.take(100);
  void* const second = model.take(100);
  model.give(0);  // below the top: only marked
  void* const third = model.take(100);
  EXPECT_NE(third, first);
  EXPECT_GT(third, second);
  model.give(1);  // the third
  model.give(0);  // the second, and with it the first
  EXPECT_EQ(model.take(100), first);
}

TEST(FrameStack, KeepsEveryLiveBlockWholeAcrossChunksAndOutOfOrderReturns) {
  StackModel model;
  void* const first = model.take(64);
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    const unsigned choice = random() % 10;
    if (choice < 5 || model.live() == 1) {
      // Now and then a block larger than a whole chunk.
      model.take(choice == 0 ? 20000 : 16 + random() % 900);
    } else if (choice < 9) {
      model.give(model.live() - 1);
    } else {
      model.give(1 + random() % (model.live() - 1));
    }
  }
  while (model.live() > 1) model.give(1 + random() % (model.live() - 1));
  model.give(0);
  EXPECT_EQ(model.take(64), first);
  model.give(0);
}

}  // namespace
}  // namespace orbel::test
