#include "zem/threads/kernel_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "types/system/run_control.h"
#include "utils/logging/log.h"
#include "utils/time/clock.h"
#include "zem/threads/SharingGovernor.h"
#include "zem/threads/ZEMexecQueue.h"
#include "zem/threads/ZEMkernelWorker.h"
#include "zem/threads/wake_up.h"

namespace {

constexpr int32_t kDefaultMinimumWork = 3;
constexpr uint32_t kSlicesPerLonePass = 32;
constexpr std::chrono::milliseconds kStopPollInterval{2};

/// How long, on average, the slices that the main loop's thread has run lately took. Short slices, as of
/// threads that send to one another, are kept together; a queued thread behind a long one, as of a thread
/// that computes, waits for all of that slice unless a worker takes it.
class SliceLength {
 public:
  /// Far above what waking a worker costs.
  static constexpr uint64_t kLongTicks = 100000;

  void record(uint32_t slices, uint64_t ticks) {
    if (slices == 0) return;
    // Each run weighs a quarter, so that a change of load shows within a few runs.
    averageTicks_ = (3 * averageTicks_ + ticks / slices) / 4;
  }

  bool isLong() const { return averageTicks_ >= kLongTicks; }

  void forget() { averageTicks_ = 0; }

 private:
  uint64_t averageTicks_ = 0;
};

/// What the main loop's thread has found of its slices lately, for the other kernel threads to read.
std::atomic<bool> slicesAreLong{false};

/// Never destroyed, since the workers of an environment that was not stopped outlive `main`.
struct Pool {
  ZEMeventCounter ownSlices{"slicesOnKernelThread-0"};
  ZEMeventCounter cpusAvailable{"cpusAvailable"};
  ZEMeventCounter minWorkForMultiprocessing{"minWorkForMultiprocessing"};
  ZEMeventCounter maximumCPUs{"maximumCPUs", kMaxKernelThreads};

  int64_t kernelThreads = 1;
  int64_t minimumWork = kDefaultMinimumWork;
  SliceLength sliceLength;
  orbel::SharingGovernor governor;
  std::vector<std::unique_ptr<ZEMkernelWorker>> workers;
};

Pool& pool = *new Pool;

/// A run that keeps to at most `maxQueued` queued threads stops at the end of the slice that has made it
/// take long, so that the threads queued behind it can be handed out.
uint32_t runOwnSlices(ZEMexecQueue& queue, uint32_t maxSlices, int32_t maxQueued = INT32_MAX) {
  const uint64_t start = readTicks();
  const uint32_t ran =
      queue.runSlices(maxSlices, maxQueued, maxQueued == INT32_MAX ? UINT64_MAX : SliceLength::kLongTicks);
  pool.sliceLength.record(ran, readTicks() - start);
  if (slicesAreLong.load(std::memory_order_relaxed) != pool.sliceLength.isLong()) {
    slicesAreLong.store(pool.sliceLength.isLong(), std::memory_order_relaxed);
  }
  pool.ownSlices.add(ran);
  return ran;
}

/// The queued threads that the main loop's thread keeps beside its own share. Behind long slices every
/// further thread is worth a worker.
int64_t minimumWork() { return pool.sliceLength.isLong() ? 0 : pool.minimumWork; }

/// Gives the number of workers, from the first, that it has looked at.
size_t handOutShares(ZEMexecQueue& queue, uint32_t share, int64_t excess) {
  size_t lookedAt = 0;
  while (excess > 0 && lookedAt < pool.workers.size()) {
    if (pool.workers[lookedAt++]->assign(queue, share)) excess -= share;
  }
  return lookedAt;
}

uint32_t collectFinishedSlices() {
  uint32_t slices = 0;
  for (const auto& worker : pool.workers) slices += worker->collect();
  return slices;
}

uint32_t countBusyWorkers(size_t first) {
  const auto begin = pool.workers.begin();
  return std::count_if(begin, begin + first, [](const auto& worker) { return worker->busy(); });
}

/// One pass over a queue that holds enough to share, with the workers or without them.
uint32_t runGovernedPass(ZEMexecQueue& queue, uint32_t maxSlices) {
  const bool sharing = pool.governor.sharing();
  const uint64_t start = readTicks();
  const uint32_t slices = sharing ? runSharedSlices(queue, maxSlices)
                                  : runOwnSlices(queue, std::min(maxSlices, kSlicesPerLonePass));
  pool.governor.record(slices, readTicks() - start);
  if (sharing && !pool.governor.sharing()) {
    for (const auto& worker : pool.workers) worker->recall();
  }
  return slices;
}

uint32_t countRunningWorkers() {
  return std::count_if(pool.workers.begin(), pool.workers.end(),
                       [](const auto& worker) { return !worker->exited(); });
}

}  // namespace

void createKernelWorkers(int32_t kernelThreads, int32_t minimumWork) {
  pool.kernelThreads = std::clamp(kernelThreads, 1, kMaxKernelThreads);
  pool.minimumWork = minimumWork > 0 ? minimumWork : kDefaultMinimumWork;
  pool.cpusAvailable.set(pool.kernelThreads);
  pool.minWorkForMultiprocessing.set(pool.minimumWork);
  for (int32_t index = 0; index + 1 < pool.kernelThreads; ++index) {
    auto worker = std::make_unique<ZEMkernelWorker>(index);
    if (!worker->start()) {
      ORBEL_LOG(appErr, kLogError, "Failed to create thread");
      stopFlag.set(ZEM_STOP_REQUESTED);
      return;
    }
    pool.workers.push_back(std::move(worker));
  }
}

uint32_t ZEMexecuteQAL2thread(uint32_t maxSlices) {
  ZEMexecQueue& queue = orbel::executionQueue();
  if (pool.workers.empty()) return runOwnSlices(queue, maxSlices);

  uint64_t total = 0;
  do {
    // With this many threads queued, or fewer, a pass would hand out nothing and run a single slice.
    const auto tooFewToShare = static_cast<int32_t>(std::min<int64_t>(minimumWork() + 1, INT32_MAX));
    const uint32_t alone = runOwnSlices(queue, maxSlices - total, tooFewToShare);
    total += alone;
    if (total >= maxSlices) break;
    const int32_t queued = queue.queuedCount();
    // A run of short slices that only stopped to look at the time goes on alone.
    if (alone != 0 && !pool.sliceLength.isLong() && queued != 0 && queued <= tooFewToShare) continue;
    const uint32_t slices = runGovernedPass(queue, maxSlices);
    if (slices == 0) {
      pool.governor.reset();
      break;
    }
    total += slices;
  } while (total < maxSlices && !orbel::stopWasSignalled());
  return std::min<uint64_t>(total, UINT32_MAX);
}

int32_t runSharedSlices(ZEMexecQueue& queue, uint32_t maxSlices) {
  const int64_t work = std::min<int64_t>(queue.queuedCount(), maxSlices);
  const auto share = static_cast<uint32_t>(work / pool.kernelThreads) | 1;
  const size_t lookedAt = handOutShares(queue, share, work - share - minimumWork());
  uint64_t slices = 0;
  // With nothing queued a busy worker does not count, so that the main loop sleeps until it has news.
  if (queue.queuedCount() != 0) {
    slices = runOwnSlices(queue, share);
    slices += countBusyWorkers(lookedAt);
  }
  return static_cast<int32_t>(std::min<uint64_t>(slices + collectFinishedSlices(), INT32_MAX));
}

void orbel::offerToIdleWorker(ZEMexecQueue& queue) {
  if (!slicesAreLong.load(std::memory_order_relaxed)) return;
  for (const auto& worker : pool.workers) {
    if (worker->assign(queue, 1)) return;
  }
}

void orbel::forgetSliceLengths() {
  pool.sliceLength.forget();
  slicesAreLong.store(false, std::memory_order_relaxed);
}

void wakeIdleWorkers() {
  for (const auto& worker : pool.workers) worker->wake();
}

uint32_t stopKernelWorkers(int32_t graceSeconds) {
  wakeIdleWorkers();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds);
  while (countRunningWorkers() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kStopPollInterval);
  }
  const uint32_t running = countRunningWorkers();
  if (running == 0) {
    for (const auto& worker : pool.workers) worker->join();
  }
  return running;
}
