#include "zem/threads/ZEMexecQueue.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "types/system/lock_regions.h"
#include "utils/time/clock.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/threads/MethodTally.h"
#include "zem/threads/SpinLock.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/kernel_workers.h"
#include "zem/threads/lifecycle.h"
#include "zem/threads/tracing.h"
#include "zem/threads/wake_up.h"

using orbel::Ref;

namespace {

constexpr uint64_t kBurstTicks = 100000;
constexpr uint32_t kMaxBurstSlices = 1024;

/// Every so many takes, a kernel thread looks first where it otherwise looks last: a worker at the levels,
/// the main loop's thread at the lanes. Neither is then kept waiting for long by the other's threads.
constexpr uint32_t kTakesPerTurnElsewhere = 61;

/// The caller's number, for every queue; 0 for the main loop's thread and any other thread.
constinit thread_local uint32_t kernelThreadNumber = 0;

/// Whether any thread has been given a number, so that on one kernel thread no take or append looks further.
std::atomic<bool> numbersGiven{false};

/// The takes of the calling kernel thread, which give it its turns elsewhere.
constinit thread_local uint32_t takesSoFar = 0;

bool turnElsewhere() { return ++takesSoFar % kTakesPerTurnElsewhere == 0; }

ORBEL_COLD void reportNotRunnable(const ZEMthread* thread, ZEMthreadState state) {
  ORBEL_LOG(appErr, kLogWarning, "thread not still running, i=0 method=", thread->callStack->thisMethod,
            " threadState=", state, " thread=", thread);
}

}  // namespace

/// One kernel worker's queue of threads at the resume level. Its worker appends at the tail, and it and the
/// other kernel threads take from the head. The count is raised before the wake-up that announces the
/// thread, as the levels' is, so that a kernel thread that goes to sleep either sees it or is woken.
struct alignas(64) ZEMexecQueue::Lane {
  orbel::SpinLock lock;
  std::atomic<int32_t> count{0};
  std::deque<Ref<ZEMthread>> entries;

  void pushLocked(Ref<ZEMthread> thread) {
    entries.push_back(std::move(thread));
    ++count;
  }

  bool takeLocked(Ref<ZEMthread>* next) {
    if (entries.empty()) return false;
    *next = std::move(entries.front());
    entries.pop_front();
    count.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }
};

ZEMexecQueue::ZEMexecQueue() = default;

ZEMexecQueue::~ZEMexecQueue() {
  for (std::atomic<Lane*>& lane : lanes_) delete lane.load();
}

void ZEMexecQueue::serveAsKernelThread(uint32_t kernelThread) {
  kernelThreadNumber = std::min(kernelThread, kMaxLanes - 1);
  if (kernelThread != 0) numbersGiven.store(true, std::memory_order_relaxed);
}

inline ZEMexecQueue::Lane* ZEMexecQueue::ownLane() {
  if (!numbersGiven.load(std::memory_order_relaxed)) return nullptr;
  const uint32_t number = kernelThreadNumber;
  if (number == 0) return nullptr;
  if (Lane* lane = lanes_[number].load(std::memory_order_acquire)) return lane;
  return makeLane(number);
}

ZEMexecQueue::Lane* ZEMexecQueue::makeLane(uint32_t number) {
  Lane* lane = new Lane;
  // Two threads given one number may both get here; the first lane stored is theirs.
  Lane* stored = nullptr;
  if (!lanes_[number].compare_exchange_strong(stored, lane, std::memory_order_acq_rel)) {
    delete lane;
    return stored;
  }
  uint32_t end = laneEnd_.load();
  while (end <= number && !laneEnd_.compare_exchange_weak(end, number + 1)) {
  }
  return lane;
}

int32_t ZEMexecQueue::queuedCount() const {
  int32_t count = queuedCount_.load();
  const uint32_t end = laneEnd_.load(std::memory_order_acquire);
  for (uint32_t number = 1; number < end; ++number) {
    if (const Lane* lane = lanes_[number].load(std::memory_order_acquire)) count += lane->count.load();
  }
  return count;
}

bool ZEMexecQueue::holdsThreads() const {
  const Lane* own = numbersGiven.load(std::memory_order_relaxed)
                        ? lanes_[kernelThreadNumber].load(std::memory_order_acquire)
                        : nullptr;
  return (own != nullptr && own->count.load() != 0) || queuedCount() != 0;
}

void ZEMexecQueue::enqueue(ZEMthread* thread, int32_t priority) {
  const int32_t level = priority == kOwnPriority ? thread->priority : priority;
  append(Ref(thread), std::clamp<int32_t>(level, 0, kLevels - 1));
}

void ZEMexecQueue::append(Ref<ZEMthread> thread, int32_t level) {
  if (Lane* lane = level == kResumeLevel ? ownLane() : nullptr) {
    const orbel::SpinLock::Held held(lane->lock);
    lane->pushLocked(std::move(thread));
  } else {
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
  Ref<ZEMthread> removed;  // Outlives the locks, since it may be the last reference.
  const auto takeOut = [&](std::deque<Ref<ZEMthread>>& entries) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& entry) { return entry.get() == thread; });
    if (found == entries.end()) return false;
    removed = std::move(*found);
    entries.erase(found);
    return true;
  };
  {
    const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
    for (uint32_t level = std::max(startLevel, 0); level < kLevels; ++level) {
      if (!takeOut(levels_[level])) continue;
      --queuedCount_;
      return true;
    }
  }
  if (startLevel > kResumeLevel) return false;
  const uint32_t end = laneEnd_.load(std::memory_order_acquire);
  for (uint32_t number = 1; number < end; ++number) {
    Lane* lane = lanes_[number].load(std::memory_order_acquire);
    if (lane == nullptr) continue;
    const orbel::SpinLock::Held held(lane->lock);
    if (!takeOut(lane->entries)) continue;
    lane->count.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

uint32_t ZEMexecQueue::dequeue(Ref<ZEMthread>* threads, uint32_t maximum, uint32_t* level, bool wrap) {
  const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
  return takeLocked(threads, maximum, level, wrap);
}

bool ZEMexecQueue::requeueAndTake(Ref<ZEMthread> ranLast, Ref<ZEMthread>* next) {
  if (Lane* lane = ownLane()) return requeueAndTakeInLane(*lane, std::move(ranLast), next);
  return requeueAndTakeInLevels(std::move(ranLast), next);
}

bool ZEMexecQueue::requeueAndTakeInLevels(Ref<ZEMthread>&& ranLast, Ref<ZEMthread>* next) {
  const bool requeued = static_cast<bool>(ranLast);
  // On one kernel thread there are no lanes, and the levels alone give the order.
  if (laneEnd_.load(std::memory_order_relaxed) <= 1) {
    uint32_t taken = 0;
    {
      const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
      if (requeued) pushLocked(std::move(ranLast), kResumeLevel);
      taken = takeLocked(next, 1, &nextLevel_, true);
    }
    if (requeued) announceArrival();
    return taken != 0;
  }
  const bool lanesFirst = turnElsewhere();
  uint32_t taken = 0;
  if (requeued || queuedCount_.load() != 0) {
    const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
    if (requeued) pushLocked(std::move(ranLast), kResumeLevel);
    if (!lanesFirst) taken = takeLocked(next, 1, &nextLevel_, true);
  }
  if (requeued) announceArrival();
  if (taken == 0) taken = steal(nullptr, next) ? 1 : 0;
  if (taken == 0 && lanesFirst) {
    const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
    taken = takeLocked(next, 1, &nextLevel_, true);
  }
  return taken != 0;
}

bool ZEMexecQueue::requeueAndTakeInLane(Lane& lane, Ref<ZEMthread>&& ranLast, Ref<ZEMthread>* next) {
  const bool requeued = static_cast<bool>(ranLast);
  const bool levelsFirst = turnElsewhere();
  bool taken = false;
  {
    const orbel::SpinLock::Held held(lane.lock);
    if (requeued) lane.pushLocked(std::move(ranLast));
    if (!levelsFirst) taken = lane.takeLocked(next);
  }
  if (requeued) announceArrival();
  // The levels' lock is taken only when they hold something.
  if (!taken && queuedCount_.load() != 0) {
    const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
    taken = takeLocked(next, 1, &nextLevel_, true) != 0;
  }
  if (!taken && levelsFirst) {
    const orbel::SpinLock::Held held(lane.lock);
    taken = lane.takeLocked(next);
  }
  return taken || steal(&lane, next);
}

bool ZEMexecQueue::steal(const Lane* own, Ref<ZEMthread>* next) {
  const uint32_t end = laneEnd_.load(std::memory_order_acquire);
  if (end <= 1) return false;
  // Each kernel thread starts beyond its own lane, so that thieves spread over their victims.
  const uint32_t first = kernelThreadNumber;
  for (uint32_t step = 1; step < end; ++step) {
    Lane* lane = lanes_[(first + step) % end].load(std::memory_order_acquire);
    if (lane == nullptr || lane == own || lane->count.load(std::memory_order_relaxed) == 0) continue;
    const orbel::SpinLock::Held held(lane->lock);
    if (lane->takeLocked(next)) return true;
  }
  return false;
}

uint32_t ZEMexecQueue::takeLocked(Ref<ZEMthread>* threads, uint32_t maximum, uint32_t* level, bool wrap) {
  const uint32_t queued = queuedCount_.load();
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
  if (taken != 0) queuedCount_.store(static_cast<int32_t>(queued - taken), std::memory_order_relaxed);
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
  const auto fewEnough = [&] {
    return maxQueued == INT32_MAX || queuedCount() + (ranLast ? 1 : 0) <= maxQueued;
  };
  while (ran < maxSlices && fewEnough() && requeueAndTake(std::move(ranLast), &thread)) {
    ran += runTaken(std::move(thread), maxSlices - ran, 0, &ranLast);
    if (ran != 0 && orbel::stopWasSignalled()) break;
    if (timed && readTicks() - start > maxTicks) break;
  }
  if (ranLast) append(std::move(ranLast), kResumeLevel);
  return ran;
}

uint32_t ZEMexecQueue::runBurst() {
  Ref<ZEMthread> thread;
  if (!requeueAndTake(Ref<ZEMthread>(), &thread)) return 0;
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
    const auto keepsItsTurn = [&] { return thread->totalTicks < burstEnd || !holdsThreads(); };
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
  const auto takeOut = [&](std::deque<Ref<ZEMthread>>& entries) {
    const size_t before = purged.size();
    for (Ref<ZEMthread>& entry : entries) {
      if (entry->object() == object) purged.push_back(std::move(entry));
    }
    std::erase_if(entries, [](const auto& entry) { return !entry; });
    return static_cast<int32_t>(purged.size() - before);
  };
  {
    const ZEMregionLock lock(ZEM_REGION_EXEC_QUEUE);
    int32_t taken = 0;
    for (auto& entries : levels_) taken += takeOut(entries);
    queuedCount_ -= taken;
  }
  const uint32_t end = laneEnd_.load(std::memory_order_acquire);
  for (uint32_t number = 1; number < end; ++number) {
    Lane* lane = lanes_[number].load(std::memory_order_acquire);
    if (lane == nullptr) continue;
    const orbel::SpinLock::Held held(lane->lock);
    lane->count.fetch_sub(takeOut(lane->entries), std::memory_order_relaxed);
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
