#include "zem/threads/ZEMexecQueue.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "types/system/lock_regions.h"
#include "utils/time/clock.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/threads/MethodTally.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/kernel_workers.h"
#include "zem/threads/lifecycle.h"
#include "zem/threads/tracing.h"
#include "zem/threads/wake_up.h"

using orbel::Ref;

namespace {

constexpr uint64_t kBurstTicks = 100000;
constexpr uint32_t kMaxBurstSlices = 1024;

ORBEL_COLD void reportNotRunnable(const ZEMthread* thread, ZEMthreadState state) {
  ORBEL_LOG(appErr, kLogWarning, "thread not still running, i=0 method=", thread->callStack->thisMethod,
            " threadState=", state, " thread=", thread);
}

}  // namespace

void ZEMexecQueue::enqueue(ZEMthread* thread, int32_t priority) {
  const int32_t level = priority == kOwnPriority ? thread->priority : priority;
  append(Ref(thread), std::clamp<int32_t>(level, 0, kLevels - 1));
}

void ZEMexecQueue::append(Ref<ZEMthread> thread, int32_t level) {
  {
    const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
    pushLocked(std::move(thread), level);
  }
  announceArrival();
}

void ZEMexecQueue::pushLocked(Ref<ZEMthread> thread, int32_t level) {
  levels_[level].push_back(std::move(thread));
  ++queuedCount_;
}

void ZEMexecQueue::announceArrival() {
  orbel::wakeMainLoop();
  orbel::offerToIdleWorker(*this);
}

bool ZEMexecQueue::remove(const ZEMthread* thread, int32_t startLevel) {
  Ref<ZEMthread> removed;  // Outlives the lock, since it may be the last reference.
  const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
  for (uint32_t level = std::max(startLevel, 0); level < kLevels; ++level) {
    auto& entries = levels_[level];
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& entry) { return entry.get() == thread; });
    if (found == entries.end()) continue;
    removed = std::move(*found);
    entries.erase(found);
    --queuedCount_;
    return true;
  }
  return false;
}

uint32_t ZEMexecQueue::dequeue(Ref<ZEMthread>* threads, uint32_t maximum, uint32_t* level, bool wrap) {
  const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
  return takeLocked(threads, maximum, level, wrap);
}

bool ZEMexecQueue::requeueAndTake(Ref<ZEMthread> ranLast, Ref<ZEMthread>* next) {
  const bool requeued = static_cast<bool>(ranLast);
  uint32_t taken = 0;
  {
    const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
    if (requeued) pushLocked(std::move(ranLast), kResumeLevel);
    taken = takeLocked(next, 1, &nextLevel_, true);
  }
  if (requeued) announceArrival();
  return taken != 0;
}

uint32_t ZEMexecQueue::takeLocked(Ref<ZEMthread>* threads, uint32_t maximum, uint32_t* level, bool wrap) {
  const uint32_t queued = queuedCount();
  const uint32_t start = level ? std::min(*level, kLevels) : 0;
  const uint32_t end = wrap ? start + kLevels : kLevels;
  uint32_t position = start;
  uint32_t taken = 0;
  while (taken < std::min(maximum, queued) && position < end) {
    auto& entries = levels_[position % kLevels];
    if (entries.empty()) {
      ++position;
    } else {
      threads[taken++] = std::move(entries.front());
      entries.pop_front();
    }
  }
  // A count that is too high sends nobody to sleep, so taking needs no ordering.
  queuedCount_.store(static_cast<int32_t>(queued - taken), std::memory_order_relaxed);
  if (level) *level = position % kLevels;
  return taken;
}

uint32_t ZEMexecQueue::runSlices(uint32_t maxSlices, int32_t maxQueued, uint64_t maxTicks) {
  const bool timed = maxTicks != UINT64_MAX;
  const uint64_t start = timed ? readTicks() : 0;
  uint32_t ran = 0;
  Ref<ZEMthread> thread;
  // A thread that is still runnable goes back in as the next one is taken, under one lock.
  Ref<ZEMthread> ranLast;
  const auto queued = [&] { return queuedCount() + (ranLast ? 1 : 0); };
  while (ran < maxSlices && queued() <= maxQueued && requeueAndTake(std::move(ranLast), &thread)) {
    ran += runTaken(std::move(thread), maxSlices - ran, 0, &ranLast);
    if (ran != 0 && orbel::stopWasSignalled()) break;
    if (timed && readTicks() - start > maxTicks) break;
  }
  if (ranLast) append(std::move(ranLast), kResumeLevel);
  return ran;
}

uint32_t ZEMexecQueue::runBurst() {
  Ref<ZEMthread> thread;
  if (dequeue(&thread, 1, &nextLevel_, true) == 0) return 0;
  Ref<ZEMthread> ranLast;
  const uint32_t ran = runTaken(std::move(thread), kMaxBurstSlices, kBurstTicks, &ranLast);
  if (ranLast) append(std::move(ranLast), kResumeLevel);
  return ran;
}

uint32_t ZEMexecQueue::runTaken(Ref<ZEMthread> thread, uint32_t maxSlices, uint64_t burstTicks,
                                Ref<ZEMthread>* stillRunnable) {
  orbel::RunState& runState = thread->runState;
  if (!runState.claim()) {
    if (runState.hasEnded()) reportNotRunnable(thread.get(), runState.state());
    return 0;
  }
  uint32_t ran = 0;
  if (const ZEMthreadState state = runState.state(); state != ZEMthreadState::Runnable) {
    reportNotRunnable(thread.get(), state);
  } else {
    const uint64_t burstEnd = thread->totalTicks + burstTicks;
    // With nobody else in the queue, the thread would only go in and come straight out again.
    const auto keepsItsTurn = [&] { return thread->totalTicks < burstEnd || queuedCount() == 0; };
    auto another = [&](uint32_t slices) {
      ran += slices;
      return ran < maxSlices && runState.undisturbed() && keepsItsTurn() && !orbel::stopWasSignalled();
    };
    const orbel::SliceTurn turn(*thread, another, burstTicks != 0);
    do {
      thread->runSlice();
    } while (orbel::SliceTurn::continues(*thread));
    orbel::MethodTally::ofThisKernelThread().flush();
  }
  if (const auto duty = runState.release();
      duty == orbel::RunState::Duty::Schedule || orbel::carryOutAfterSlices(thread.get(), duty)) {
    *stillRunnable = std::move(thread);
  }
  return ran;
}

int32_t ZEMexecQueue::purgeObject(const ZEMobject* object) {
  std::vector<Ref<ZEMthread>> purged;
  {
    const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
    for (auto& entries : levels_) {
      for (Ref<ZEMthread>& entry : entries) {
        if (entry->object() == object) purged.push_back(std::move(entry));
      }
      std::erase_if(entries, [](const auto& entry) { return !entry; });
    }
    queuedCount_ -= static_cast<int32_t>(purged.size());
  }
  for (const Ref<ZEMthread>& thread : purged) {
    ORBEL_LOG(appErr, kLogWarning, "Found thread left on deleted object.");
    dumpThread(thread.get(), std::cout);
    thread->terminateThread();
  }
  return static_cast<int32_t>(purged.size());
}

ZEMexecQueue& orbel::executionQueue() {
  static ZEMexecQueue& queue = *new ZEMexecQueue;
  return queue;
}

void queueRunnableThread(ZEMthread* thread) {
  orbel::executionQueue().enqueue(thread, ZEMexecQueue::kResumeLevel);
}

int32_t purgeThreadsOfObject(const ZEMobject* object) { return orbel::executionQueue().purgeObject(object); }
