#include "zem/threads/main_loop.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "types/values/ZEMprofileRecord.h"
#include "zem/objects/final_work.h"
#include "zem/threads/ZEMioEvent.h"
#include "zem/threads/io_wait.h"
#include "zem/threads/kernel_workers.h"
#include "zem/threads/time_events.h"
#include "zem/threads/tracing.h"
#include "zem/threads/wake_up.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFinalSlicesPerTurn = 5000;
constexpr int32_t kWorkerGraceSeconds = 2;

/// How long threads may go on after a stop signal. Without a limit, one that never ends would defeat it.
constexpr uint32_t kDrainSeconds = 1;

Clock::time_point drainDeadline = Clock::time_point::max();
bool finalWorkStarted = false;

/// Final work may be what saves the environment's data, so it gets all the time that it needs.
bool drainTimeIsUp() {
  return orbel::stopWasSignalled() && !finalWorkStarted && Clock::now() >= drainDeadline;
}

/// Takes a requested stop to its last state, and says whether there is one.
bool actOnRunState() {
  const unsigned state = stopFlag.get();
  if (state == ZEM_RUNNING) return false;
  if (state < ZEM_STOPPING) {
    stopFlag.set(ZEM_STOPPING);
    finalWorkStarted |= runFinalWork();
    drainDeadline = std::min(drainDeadline, Clock::now() + std::chrono::seconds(kDrainSeconds));
  }
  stopFlag.set(ZEM_STOPPED);
  return true;
}

uint32_t idleTimeout(bool stopping, uint64_t secondsToTimeEvent) {
  if (stopping) return orbel::hasBackgroundWork() ? kDrainSeconds : 0;
  if (ZEMstopRequested()) return 0;
  return secondsToTimeEvent == 0 ? kWaitForever : std::min<uint64_t>(secondsToTimeEvent, kWaitForever - 1);
}

/// Whether another turn is to follow.
bool takeTurn(uint32_t maxSlices) {
  orbel::clearWakeUp();
  const bool stopping = actOnRunState();
  if (stopping) wakeIdleWorkers();

  const uint32_t ran = ZEMexecuteQAL2thread(maxSlices);
  ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "ZEMexecuteQAL2thread, ran count=", static_cast<int32_t>(ran));
  const uint64_t timeEvents = postTimeEvents(0);
  ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "postTimeEvents, t_rc=", timeEvents);

  const bool busy = ran != 0 || (timeEvents & 1) != 0;
  const uint32_t timeout = busy ? 0 : idleTimeout(stopping, timeEvents >> 1);
  ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "calling ZEMwaitForIO, timeout=", timeout);
  const int32_t ready = orbel::waitForIOOrWakeUp(timeout);
  ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "back from ZEMwaitForIO, rc=", ready);

  if (ready < 0) return false;
  if (!stopping) return true;
  return !drainTimeIsUp() && (busy || ready > 0 || orbel::hasBackgroundWork() || orbel::wakeUpPending());
}

}  // namespace

void runEventLoop(uint32_t slicesPerTurn) {
  while (takeTurn(slicesPerTurn)) {
  }
  if (ZEMdebugging(ZEM_DEBUG_COUNTERS)) {
    ORBEL_LOG(appErr, kLogInfo, "ZEMstopFlag=", stopFlag.get());
    dumpCounters(std::cerr);
  }
}

int32_t ZEMmainLoop(uint32_t slicesPerTurn) {
  runEventLoop(slicesPerTurn);
  if (!actOnRunState()) return 0;
  ORBEL_LOG(appErr, kLogTrace, "Do final work loop");
  runEventLoop(kFinalSlicesPerTurn);
  stopKernelWorkers(kWorkerGraceSeconds);
  return 0;
}

void requestShutdown() {
  stopFlag.atomic().store(ZEM_SHUTDOWN_REQUESTED);
  orbel::wakeMainLoop();
}
