#include "types/system/lock_regions.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "types/system/kernel_threads.h"

namespace {

TEST(LockRegions, ARecursiveRegionExcludesOthersUntilItsLastUnlock) {
  int count = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 10000; ++round) {
        const ZEMregionLock lock(ZEM_REGION_SOCKET_SCHEMES);
        const int before = count;
        ZEMlockSocketSchemes();
        ZEMunlockSocketSchemes();
        count = before + 1;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(count, 40000);
}

bool isBlocked(int number) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, number) == 1;
}

struct Handover {
  pthread_cond_t condition;
  bool done = false;
};

void* worker(void* argument) {
  EXPECT_TRUE(isBlocked(SIGTERM) && isBlocked(SIGINT) && isBlocked(SIGUSR1) && isBlocked(SIGUSR2));
  auto* handover = static_cast<Handover*>(argument);
  const ZEMregionLock lock(ZEM_REGION_WORKERS);
  handover->done = true;
  ZEMsignalCondition(&handover->condition);
  return argument;
}

TEST(KernelThreads, LeaveTheSignalsToTheirCreatorAndWakeIt) {
  Handover handover;
  ASSERT_EQ(ZEMinitCondition(&handover.condition), 0);
  ZEMlockRegion(ZEM_REGION_WORKERS);
  const pthread_t thread = ZEMcreateThread(worker, &handover);
  EXPECT_FALSE(isBlocked(SIGTERM));
  while (!handover.done) ZEMwaitCondition(&handover.condition, ZEM_REGION_WORKERS);
  ZEMunlockRegion(ZEM_REGION_WORKERS);

  void* exitValue = nullptr;
  EXPECT_EQ(ZEMjoinThread(thread, &exitValue), 0);
  EXPECT_EQ(exitValue, &handover);
  EXPECT_EQ(ZEMdestroyCondition(&handover.condition), 0);
}

}  // namespace
