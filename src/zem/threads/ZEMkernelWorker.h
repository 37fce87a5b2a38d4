#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "types/values/ZEMprofileRecord.h"

class ZEMexecQueue;

/// A kernel thread that sleeps until the main loop hands it a share of the queued slices, and ends once a
/// stop is requested. Lock region 4 guards the hand-over. The operations are for the main loop's thread,
/// but for assign, which any kernel thread may call.
class ZEMkernelWorker {
 public:
  /// Workers are numbered from 0, and kernel threads from the main loop's.
  explicit ZEMkernelWorker(int32_t index);

  [[nodiscard]] bool start();

  /// Whether it has a share that it has not finished.
  bool busy() const { return busy_.load(std::memory_order_acquire); }
  bool exited() const { return exited_.load(std::memory_order_acquire); }

  /// False when the worker is busy or has exited.
  [[nodiscard]] bool assign(ZEMexecQueue& queue, uint32_t share);

  /// Makes it go idle after its share. Otherwise it stays at work for as long as threads are left waiting,
  /// because the main loop hands out nothing in the middle of its own slices.
  void recall() { recalled_.store(true, std::memory_order_relaxed); }

  /// The slices that it has run since the last call.
  uint32_t collect();

  /// Has a waiting worker look at the run state.
  void wake();

  /// Does nothing the second time.
  void join();

 private:
  static void* kernelWorkerMain(void* worker);

  uint32_t awaitShare();
  void runShare(uint32_t share);
  void report(uint32_t slices);
  void becomeIdle();

  const int32_t index_;
  ZEMeventCounter counter_;
  pthread_t thread_ = 0;
  pthread_cond_t condition_;
  ZEMexecQueue* queue_ = nullptr;
  uint32_t slicesToRun_ = 0;
  std::atomic<uint32_t> slicesDone_{0};
  std::atomic<bool> busy_{false};
  std::atomic<bool> recalled_{false};
  std::atomic<bool> exited_{false};
};
