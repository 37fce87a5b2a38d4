#include "zem/threads/main_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "support/environment.h"
#include "types/system/run_control.h"
#include "types/system/signals.h"
#include "utils/base/handled_signals.h"
#include "utils/base/unique_fd.h"
#include "zem/objects/final_work.h"
#include "zem/threads/ZEMioEvent.h"
#include "zem/threads/kernel_workers.h"
#include "zem/threads/thread_builtins.h"
#include "zem/threads/time_events.h"

namespace orbel::test {
namespace {

constexpr int kBusyObjects = 32;

class MainLoop : public testing::Test {
 protected:
  /// A step that waits for `descriptor`.
  std::function<void(ZEMthread*)> awaitDescriptor() {
    return [this](ZEMthread* t) {
      new ZEMioEvent(1, ZEMioMode::Read, descriptor.get(), resumeWaitingThread, t, nullptr);
      t->suspendThread();
    };
  }

  void startMany(const NativeClass& objectClass) {
    for (int i = 0; i < kBusyObjects; ++i) environment.send(environment.create(objectClass), "run");
  }

  /// Runs the loop, and sends the process SIGTERM once `ready` holds.
  template <typename Condition>
  void runUntilSignalled(Condition ready) {
    ZEMinstallSignalHandlers();
    std::thread signaller([ready] {
      const ZEMhandledSignalsBlocked blocked;
      while (!ready()) std::this_thread::yield();
      kill(getpid(), SIGTERM);
    });
    environment.run();
    signaller.join();
    EXPECT_EQ(stopFlag.get(), ZEM_STOPPED);
    EXPECT_EQ(stopKernelWorkers(0), 0U);
  }

  Environment environment{4};
  const UniqueFd descriptor{eventfd(0, 0)};
  std::atomic<int> progress{0};
};

TEST_F(MainLoop, SleepsUntilAnotherKernelThreadHasWorkForIt) {
  const ZEMtype object = environment.create(NativeClass("Late").method(
      "run",
      [](ZEMthread* t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        t->releaseObjectHold();
        sendAndWait(t, t->getThisObject(), "isOfClass");
        return t->returnReply(t->getReplyResult()[0]);
      },
      ZEM_INVOKE_NATIVE_THREAD));
  EXPECT_EQ(environment.ask(object, "run"), ZEMtype("Late"));
  EXPECT_LT(counter("totalWaitForIOcalls"), 20U) << "the loop spun while it waited";
}

TEST_F(MainLoop, DeliversTimeEventsAndDescriptorsPostedByWorkers) {
  startMany(NativeClass("Waiter").method("run", inSteps({
                                                    [](ZEMthread* t) {
                                                      postTimeEvent(new ZEMevent(time(nullptr) + 1, *t));
                                                      t->suspendThread();
                                                    },
                                                    awaitDescriptor(),
                                                    [this](ZEMthread*) { ++progress; },
                                                })));
  eventfd_write(descriptor.get(), 1);
  environment.run();
  EXPECT_EQ(progress, kBusyObjects);
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_F(MainLoop, RemovingARegistrationEndsItsThreadAndTheRun) {
  NativeClass waiter("Waiter");
  waiter.method("run", inSteps({awaitDescriptor(), [this](ZEMthread*) { ++progress; }}));
  waiter.method(
      "close",
      [this](ZEMthread*) {
        while (ZEMremoveSelectEvent(descriptor.get(), ZEMioMode::Read) == 0) std::this_thread::yield();
        return 0;
      },
      ZEM_INVOKE_NATIVE_THREAD);
  for (const char* method : {"run", "close"}) environment.send(environment.create(waiter), method);
  environment.run();
  EXPECT_EQ(progress, 0);
  EXPECT_EQ(liveThreads(), 0U);
}

TEST_F(MainLoop, ASignalEndsAnIdleWaitAndRunsTheFinalWork) {
  NativeClass server("Server");
  server.method("run", inSteps({awaitDescriptor()}));
  server.method("atEnd", inSteps({[](ZEMthread* t) { waitForFinalWork(t, local(t, 0)); },
                                  [this](ZEMthread*) { ++progress; }}));
  for (const char* method : {"run", "atEnd"}) environment.send(environment.create(server), method);
  runUntilSignalled([] { return counter("totalWaitForIOcalls") >= 2; });
  EXPECT_EQ(progress, 1);
}

TEST_F(MainLoop, ASignalEndsALoadThatNeverRunsDry) {
  startMany(NativeClass("Endless").method("run", [this](ZEMthread*) { return ++progress > 0; }));
  runUntilSignalled([this] { return progress > 10000; });
}

TEST_F(MainLoop, AfterAShutdownWorkStillRunsDryWithoutTheWorkers) {
  const auto advance = [this](ZEMthread*) { ++progress; };
  const NativeClass worker = NativeClass("Finite").method("run", inSteps({advance, advance}));
  startMany(worker);
  ZEMtype before;
  ZEMshutdown(nullptr, before);
  EXPECT_EQ(before, 0U);
  environment.run();
  EXPECT_EQ(progress, 2 * kBusyObjects);
  startMany(worker);
  environment.run();
  EXPECT_EQ(progress, 4 * kBusyObjects);
}

TEST_F(MainLoop, SmallAmountsOfWorkWakeNoWorker) {
  const NativeClass brief = NativeClass("Brief").method("run", inSteps({[](ZEMthread*) {}}));
  for (int i = 0; i < 4; ++i) environment.send(environment.create(brief), "run");
  environment.run();
  EXPECT_EQ(counter("slicesOnKernelThread-0"), 8U);
  EXPECT_EQ(counter("cpusAvailable"), 4U);
  EXPECT_EQ(counter("minWorkForMultiprocessing"), 3U);
}

}  // namespace
}  // namespace orbel::test
