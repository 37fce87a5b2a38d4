#include <thread>
#include <vector>

#include "support/stderr_of.h"
#include "zem/threads/ZEMexecQueue.h"
#include "zem/threads/recording.h"

namespace orbel::test {
namespace {

using testing::ElementsAre;

class ExecQueue : public Recording {
 protected:
  /// Queues at the resume level as kernel thread `kernelThread` does: 0 into the levels, others into
  /// their lanes.
  void queueAs(uint32_t kernelThread, ZEMthread* thread) {
    std::thread([&] {
      ZEMexecQueue::serveAsKernelThread(kernelThread);
      queue.enqueue(thread, ZEMexecQueue::kResumeLevel);
    }).join();
  }

  /// A thread that notes `name` in its one slice.
  Ref<ZEMthread> noting(const char* name) {
    return start(scripted({[this, name](ZEMthread*) { note(name); }}));
  }

  ZEMexecQueue queue;
};

TEST_F(ExecQueue, RemoveFindsAThreadWhereverItWaits) {
  for (const uint32_t kernelThread : {0U, 1U, 5U, ZEMexecQueue::kMaxLanes - 1}) {
    SCOPED_TRACE(kernelThread);
    const Ref<ZEMthread> thread = noting("never");
    queueAs(kernelThread, thread.get());
    EXPECT_EQ(queue.queuedCount(), 1);
    EXPECT_TRUE(queue.holdsThreads());
    EXPECT_FALSE(queue.remove(thread.get(), ZEMexecQueue::kResumeLevel + 1));
    EXPECT_TRUE(queue.remove(thread.get(), -1));
    EXPECT_EQ(queue.queuedCount(), 0);
    EXPECT_FALSE(queue.holdsThreads());
    EXPECT_FALSE(queue.remove(thread.get(), -1));
  }
}

TEST_F(ExecQueue, PurgingAnObjectTakesItsThreadsOutOfTheLevelsAndEveryLane) {
  const ZEMtype deleted = scripted({});
  const ZEMtype kept = scripted({});
  const Ref<ZEMthread> ofDeleted[] = {start(deleted), start(deleted), start(deleted), start(deleted)};
  const Ref<ZEMthread> ofKept[] = {start(kept), start(kept)};
  queueAs(0, ofDeleted[0].get());
  queueAs(2, ofKept[0].get());
  queueAs(2, ofDeleted[1].get());
  queueAs(2, ofDeleted[2].get());
  queueAs(7, ofDeleted[3].get());
  queueAs(7, ofKept[1].get());
  ASSERT_EQ(queue.queuedCount(), 6);

  const std::string logged = stderrOf([&] {
    testing::internal::CaptureStdout();
    EXPECT_EQ(queue.purgeObject(instanceOf(deleted)), 4);
    testing::internal::GetCapturedStdout();
  });
  EXPECT_NE(logged.find("Found thread left on deleted object."), std::string::npos);
  EXPECT_EQ(queue.queuedCount(), 2);
  for (const Ref<ZEMthread>& thread : ofKept) EXPECT_TRUE(queue.remove(thread.get(), -1));
  for (const Ref<ZEMthread>& thread : ofDeleted) EXPECT_FALSE(queue.remove(thread.get(), -1));
  environment.run();
}

TEST_F(ExecQueue, AWorkerRunsItsOwnLaneFirstAndAnyKernelThreadTakesWhatALaneHolds) {
  const Ref<ZEMthread> inLevels = noting("levels");
  const Ref<ZEMthread> inOwnLane = noting("own lane");
  const Ref<ZEMthread> inOtherLane = noting("other lane");
  queueAs(0, inLevels.get());
  std::thread([&] {
    ZEMexecQueue::serveAsKernelThread(1);
    queue.enqueue(inOwnLane.get(), ZEMexecQueue::kResumeLevel);
    EXPECT_NE(queue.runSlices(100), 0U);
  }).join();
  EXPECT_THAT(journal, ElementsAre("own lane", "levels"));
  // The lane's own kernel thread is gone, and the main loop's thread finds what it left.
  queueAs(3, inOtherLane.get());
  EXPECT_NE(queue.runSlices(100), 0U);
  EXPECT_THAT(journal, ElementsAre("own lane", "levels", "other lane"));
  EXPECT_EQ(queue.queuedCount(), 0);
  environment.run();
}

}  // namespace
}  // namespace orbel::test
