#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>

#include "zem/threads/ZEMthread.h"

/// The runnable threads that run in slices. Its five levels are served in rotation, not by strict priority.
/// Each entry holds a reference. Lock region 1 guards the queue, and is never held during a slice.
class ZEMexecQueue {
 public:
  static constexpr uint32_t kLevels = 5;

  /// Where a thread goes when it is resumed, and after each of its slices.
  static constexpr int32_t kResumeLevel = 3;

  /// As a priority: that of the thread itself.
  static constexpr int32_t kOwnPriority = -1;

  /// Appends at the level of that priority, or at the top one.
  void enqueue(ZEMthread* thread, int32_t priority);

  /// Takes the thread's first entry out of the levels from `startLevel` up; -1 searches them all.
  bool remove(const ZEMthread* thread, int32_t startLevel);

  /// Takes up to `maximum` threads and gives their number. It drains the levels from `*level` upwards and
  /// then, with `wrap`, those below; `*level` becomes the level at which it stopped. Null starts at 0.
  uint32_t dequeue(orbel::Ref<ZEMthread>* threads, uint32_t maximum, uint32_t* level, bool wrap);

  /// Runs up to `maxSlices` slices and gives their number. It stops early when the queue is empty or holds
  /// more than `maxQueued` threads, or once it has taken more than `maxTicks`. Several kernel threads may do
  /// this at once.
  uint32_t runSlices(uint32_t maxSlices, int32_t maxQueued = INT32_MAX, uint64_t maxTicks = UINT64_MAX);

  /// Takes one thread and lets it run slice after slice for some microseconds, and gives their number. This
  /// keeps kernel threads that work side by side from meeting at the queue after every slice.
  uint32_t runBurst();

  /// Reports and terminates the queued threads of an object, and gives their number.
  int32_t purgeObject(const ZEMobject* object);

  /// Takes no lock, so it may be out of date.
  int32_t queuedCount() const { return queuedCount_.load(); }

 private:
  void append(orbel::Ref<ZEMthread> thread, int32_t level);
  /// Appends `ranLast`, if any, at the resume level and takes the next thread, both under one lock.
  bool requeueAndTake(orbel::Ref<ZEMthread> ranLast, orbel::Ref<ZEMthread>* next);
  // These two expect the lock to be held; announceArrival, to be called after it is released.
  void pushLocked(orbel::Ref<ZEMthread> thread, int32_t level);
  uint32_t takeLocked(orbel::Ref<ZEMthread>* threads, uint32_t maximum, uint32_t* level, bool wrap);
  void announceArrival();
  /// Leaves a thread that is still runnable after its slices in `stillRunnable`, for the caller to queue.
  uint32_t runTaken(orbel::Ref<ZEMthread> thread, uint32_t maxSlices, uint64_t burstTicks,
                    orbel::Ref<ZEMthread>* stillRunnable);

  std::array<std::deque<orbel::Ref<ZEMthread>>, kLevels> levels_;
  std::atomic<int32_t> queuedCount_{0};
  uint32_t nextLevel_ = 0;
};

namespace orbel {

/// The process's queue. Made on first use, and never destroyed.
ZEMexecQueue& executionQueue();

}  // namespace orbel

/// Appends to the process's queue at the resume level.
void queueRunnableThread(ZEMthread* thread);

int32_t purgeThreadsOfObject(const ZEMobject* object);
