// Many threads at once, on one kernel thread and on several. These tests are at their best under the
// sanitizers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "support/environment.h"
#include "utils/logging/log.h"

namespace orbel::test {
namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSendsPerPair = 500;
#else
constexpr int kSendsPerPair = 10000;
#endif

/// Adds 1 to variable 0 over two slices, so that a second method on the object would lose an update.
Body slowIncrement() {
  return inSteps({
      [](ZEMthread* t) { local(t, 0) = variable(t, 0).toNumber<int>() + 1; },
      [](ZEMthread* t) { t->returnReply(variable(t, 0) = local(t, 0)); },
  });
}

/// Awaits "increment" of argument 0, argument 1 times, and sums the replies in variable 0.
int drive(ZEMthread* t) {
  const uint32_t sent = t->callStack->programCounter++;
  if (sent != 0)
    variable(t, 0) = variable(t, 0).toNumber<int64_t>() + t->getReplyResult().toNumber<int64_t>();
  if (sent == argument(t, 1).toNumber<uint32_t>()) {
    t->exitRoutine();
  } else {
    sendAndWait(t, argument(t, 0), "increment");
  }
  return 0;
}

NativeClass counterClass() {
  return NativeClass("Counter")
      .method("increment", slowIncrement())
      .method("drive", drive)
      .method("total", replying([](ZEMthread* t) { return variable(t, 0); }));
}

class OnKernelThreads : public testing::TestWithParam<int> {
 protected:
  Environment environment{GetParam(), 1};
};
INSTANTIATE_TEST_SUITE_P(Concurrency, OnKernelThreads, testing::Values(1, 4, 8));

TEST_P(OnKernelThreads, PairsExchangeAwaitedSends) {
  constexpr int kPairs = 64;
  const NativeClass counter = counterClass();
  std::vector<ZEMtype> drivers;
  for (int pair = 0; pair < kPairs; ++pair) {
    drivers.push_back(environment.create(counter));
    environment.send(drivers.back(), "drive", {environment.create(counter), kSendsPerPair});
  }
  environment.run();
  for (const ZEMtype& driver : drivers) {
    EXPECT_EQ(environment.ask(driver, "total"), int64_t{kSendsPerPair} * (kSendsPerPair + 1) / 2);
  }
  EXPECT_EQ(liveThreads(), 0U);
  EXPECT_EQ(test::counter("slicesOnKernelThread-1") > 0, GetParam() > 1);
}

// A ring of objects that each send a burst of numbered messages to the next without waiting, while the next
// is busy sending its own: the messages wait for their object, and each object takes its burst in the
// order sent. Every message is one thread made, whether it waited as a record or not.
TEST_P(OnKernelThreads, ABurstReachesEachObjectInOrderAndEveryMessageIsOneThread) {
  constexpr int kNodes = 32;
  constexpr int kMessages = kSendsPerPair / 20;
  const NativeClass node =
      NativeClass("Node")
          .method("burst",
                  [](ZEMthread* t) {
                    const uint32_t sent = t->callStack->programCounter++;
                    if (sent == argument(t, 1).toNumber<uint32_t>()) {
                      t->exitRoutine();
                    } else {
                      sendFrom(t, argument(t, 0), "msg", {sent});
                    }
                    return 0;
                  })
          .method("msg",
                  [](ZEMthread* t) {
                    const ZEMtype& expected = variable(t, 0);
                    if (argument(t, 0).toNumber<uint32_t>() != expected.toNumber<uint32_t>())
                      variable(t, 1) = 1;
                    variable(t, 0) = expected.toNumber<uint32_t>() + 1;
                    t->exitRoutine();
                    return 0;
                  })
          .method("received",
                  replying([](ZEMthread* t) { return variable(t, 1).isNil() ? variable(t, 0) : -1; }));
  std::vector<ZEMtype> nodes;
  for (int i = 0; i < kNodes; ++i) nodes.push_back(environment.create(node));
  const uint32_t created = test::counter("totalThreadsCreated");
  const uint32_t delayed = test::counter("totalThreadsDelayed");
  for (int i = 0; i < kNodes; ++i) environment.send(nodes[i], "burst", {nodes[(i + 1) % kNodes], kMessages});
  environment.run();

  EXPECT_EQ(test::counter("totalThreadsCreated") - created, uint32_t{kNodes * (kMessages + 1)});
  const uint32_t waited = test::counter("totalThreadsDelayed") - delayed;
  EXPECT_GT(waited, 0U);
  EXPECT_LE(waited, uint32_t{kNodes * kMessages});
  EXPECT_EQ(liveThreads(), 0U);
  for (const ZEMtype& each : nodes) EXPECT_EQ(environment.ask(each, "received"), kMessages);
}

TEST_P(OnKernelThreads, OneCounterStaysExactWhileOtherObjectsAreDeletedUnderLoad) {
  constexpr int kSenders = 16;
  constexpr int kSends = 300;
  constexpr int kVictims = 40;
  app_logMask.set(0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  NativeClass counter = counterClass();
  // The loop gives up its hold, so that `delete` gets in while it is running, queued or waiting.
  counter.method("spin", [](ZEMthread* t) {
    t->releaseObjectHold();
    EXPECT_NE(t->getInstanceData(), nullptr);
    sendFrom(t, argument(t, 0), "isOfClass");
    sendAndWait(t, argument(t, 1), "isOfClass");
    return 0;
  });
  counter.method("reap", inSteps({[](ZEMthread* t) {
                   const int round = (local(t, 0) = local(t, 0).toNumber<int>() + 1).toNumber<int>();
                   if (round % 10 == 0) sendFrom(t, argument(t, 0)[round / 10 - 1], "delete");
                   if (round < kVictims * 10) t->setPC(0);
                 }}));

  const ZEMtype shared = environment.create(counter);
  const ZEMtype echo = environment.create(counter);
  for (int i = 0; i < kSenders; ++i) environment.send(environment.create(counter), "drive", {shared, kSends});
  ZEMarray victims;
  for (int i = 0; i < kVictims; ++i) victims.append(environment.create(counter));
  for (int i = 0; i < 3 * kVictims; ++i) {
    environment.send(victims[i % kVictims], "spin", {victims[(i + 1) % kVictims], echo});
  }
  environment.send(environment.create(counter), "reap", {victims});
  environment.run();
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(environment.ask(shared, "total"), kSenders * kSends);
  EXPECT_EQ(test::counter("totalObjectsDeleted"), uint32_t{kVictims});
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_P(OnKernelThreads, ThreadsSurviveBeingSuspendedRaisedInAndTerminatedFromElsewhere) {
  constexpr int kTargets = 12;
  constexpr int kRounds = 200;
  app_logMask.set(0);
  std::atomic<int> exceptions{0};
  NativeClass actor("Actor");
  actor.method("recurse", [](ZEMthread* t) {
    // Frames and context change all the time, for anyone who looks at them from outside to trip over.
    t->threadContext["key"] = t->callStack->programCounter++;
    if (t->inCalledMethod()) {
      t->returnReply("done");
    } else {
      t->releaseObjectHold();
      if (t->callStack->programCounter == 1) sendFrom(t, argument(t, 0), "pester", {t->threadOID()});
      t->callMethodWithSetArgument("recurse", 0, ZEMset());
    }
    return 0;
  });
  actor.method("pester", [](ZEMthread* t) {
    for (const char* method :
         {"suspendThread", "handleException", "reply", "suspendThread", "releaseThread"}) {
      sendFrom(t, argument(t, 0), method, {"poke"});
    }
    if (++t->callStack->programCounter < kRounds) return 0;
    sendFrom(t, argument(t, 0), "terminateThread");
    t->exitRoutine();
    return 0;
  });
  actor.method(
      "handleException", [&](ZEMthread*) { return ++exceptions; }, ZEM_INVOKE_DIRECT);

  for (int i = 0; i < kTargets; ++i) {
    environment.send(environment.create(actor), "recurse", {environment.create(actor)});
  }
  environment.run();
  EXPECT_EQ(exceptions, kTargets * kRounds);
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_P(OnKernelThreads, MethodsOnTheirOwnPosixThreadsMissNoReply) {
  constexpr int kThreads = 6;
  constexpr int kSends = 300;
  NativeClass counter = counterClass();
  counter.method(
      "block",
      [](ZEMthread* t) {
        for (int i = 1; i <= kSends; ++i) {
          sendAndWait(t, argument(t, 0), "increment");
          EXPECT_EQ(t->getReplyResult(), i);
        }
        return t->returnReply(variable(t, 0) = kSends);
      },
      ZEM_INVOKE_NATIVE_THREAD);
  std::vector<ZEMtype> blockers;
  for (int i = 0; i < kThreads; ++i) {
    blockers.push_back(environment.create(counter));
    environment.send(blockers.back(), "block", {environment.create(counter)});
  }
  environment.run();
  for (const ZEMtype& blocker : blockers) EXPECT_EQ(environment.ask(blocker, "total"), kSends);
  EXPECT_EQ(liveThreads(), 0U);
}

/// With the default minimum of queued work.
class ComputingOnKernelThreads : public testing::TestWithParam<int> {
 protected:
  Environment environment{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Concurrency, ComputingOnKernelThreads, testing::Values(4, 8));

TEST_P(ComputingOnKernelThreads, ObjectsStartedOneByOneComputeOnSeveralKernelThreads) {
  constexpr int kObjects = 32;
  // Each computes in one long slice, with no call or send, as a loop of arithmetic does.
  const NativeClass computer = NativeClass("Computer").method("compute", [](ZEMthread* t) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < end) {
    }
    t->exitRoutine();
    return 0;
  });
  std::vector<ZEMtype> computers;
  for (int i = 0; i < kObjects; ++i) computers.push_back(environment.create(computer));
  // One thread starts them, a send to each in a slice of its own.
  const NativeClass starter = NativeClass("Starter").method("start", [&computers](ZEMthread* t) {
    const uint32_t next = t->callStack->programCounter++;
    if (next == computers.size()) {
      t->exitRoutine();
    } else {
      sendFrom(t, computers[next], "compute");
    }
    return 0;
  });
  std::vector<uint32_t> before;
  const auto sliceCounter = [](int kernelThread) {
    return "slicesOnKernelThread-" + std::to_string(kernelThread);
  };
  for (int k = 0; k < GetParam(); ++k) before.push_back(test::counter(sliceCounter(k).c_str()));
  environment.send(environment.create(starter), "start");
  environment.run();
  int used = 0;
  for (int k = 0; k < GetParam(); ++k) used += test::counter(sliceCounter(k).c_str()) > before[k];
  EXPECT_GE(used, 2);
}

}  // namespace
}  // namespace orbel::test
