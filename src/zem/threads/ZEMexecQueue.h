#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>

#include "zem/threads/ZEMthread.h"

/// The runnable threads that run in slices. Its five levels are served in rotation, not by strict priority.
/// Each entry holds a reference. Lock region 1 guards the levels, and is never held during a slice.
///
/// Beside the levels, each kernel worker has a lane of its own: a thread that it queues at the resume
/// level goes there, and it runs its lane's threads first, so that a message that a worker makes runnable
/// passes no lock that all kernel threads share. A kernel thread with nothing of its own takes from the
/// levels and then from the other lanes. The main loop's thread has no lane, so that on one kernel thread
/// the levels alone give the order. Every queued thread is in the levels or in a lane, where `remove` and
/// `purgeObject` look too.
class ZEMexecQueue {
 public:
  static constexpr uint32_t kLevels = 5;

  /// Lanes are numbered by kernel thread, from 1; kernel thread 0, the main loop's, has none.
  static constexpr uint32_t kMaxLanes = 128;

  ZEMexecQueue();
  ~ZEMexecQueue();
  ZEMexecQueue(const ZEMexecQueue&) = delete;
  ZEMexecQueue& operator=(const ZEMexecQueue&) = delete;

  /// Makes the calling kernel thread number `kernelThread` for every queue, so that it queues into its own
  /// lane; 0, as every thread starts, queues into the levels. Below kMaxLanes.
  static void serveAsKernelThread(uint32_t kernelThread);

  /// Where a thread goes when it is resumed, and after each of its slices.
  static constexpr int32_t kResumeLevel = 3;

  /// As a priority: that of the thread itself.
  static constexpr int32_t kOwnPriority = -1;

  /// Appends at the level of that priority, or at the top one. At the resume level, a kernel worker
  /// appends to its own lane.
  void enqueue(ZEMthread* thread, int32_t priority);

  /// Takes the thread's first entry out of the levels from `startLevel` up, lanes included from the resume
  /// level down; -1 searches them all.
  bool remove(const ZEMthread* thread, int32_t startLevel);

  /// Takes up to `maximum` threads out of the levels, not the lanes, and gives their number. It drains
  /// the levels from `*level` upwards and then, with `wrap`, those below; `*level` becomes the level at
  /// which it stopped. Null starts at 0.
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

  /// The threads in the levels and the lanes. Takes no lock, so it may be out of date.
  int32_t queuedCount() const;

  /// Whether queuedCount() would not be 0. It looks at the caller's own lane first, so that a kernel
  /// thread with work of its own reads nothing that the others write.
  bool holdsThreads() const;

 private:
  struct Lane;

  /// The caller's own lane, made on first use; null on the main loop's thread.
  Lane* ownLane();
  Lane* makeLane(uint32_t kernelThread);
  void append(orbel::Ref<ZEMthread> thread, int32_t level);
  /// Appends `ranLast`, if any, at the resume level and takes the next thread. In the levels both happen
  /// under one lock, and in a lane under the lane's.
  bool requeueAndTake(orbel::Ref<ZEMthread> ranLast, orbel::Ref<ZEMthread>* next);
  bool requeueAndTakeInLevels(orbel::Ref<ZEMthread>&& ranLast, orbel::Ref<ZEMthread>* next);
  bool requeueAndTakeInLane(Lane& lane, orbel::Ref<ZEMthread>&& ranLast, orbel::Ref<ZEMthread>* next);
  /// Takes the head of another kernel thread's lane than `own`.
  bool steal(const Lane* own, orbel::Ref<ZEMthread>* next);
  // These two expect the lock to be held; announceArrival, to be called after it is released.
  void pushLocked(orbel::Ref<ZEMthread> thread, int32_t level);
  uint32_t takeLocked(orbel::Ref<ZEMthread>* threads, uint32_t maximum, uint32_t* level, bool wrap);
  void announceArrival();
  /// Leaves a thread that is still runnable after its slices in `stillRunnable`, for the caller to queue.
  uint32_t runTaken(orbel::Ref<ZEMthread> thread, uint32_t maxSlices, uint64_t burstTicks,
                    orbel::Ref<ZEMthread>* stillRunnable);

  // What the levels' lock guards, what every kernel thread reads at each take, and what it reads but never
  // writes lie apart, so that writing the one does not take the others from the readers' caches.
  alignas(64) std::array<std::deque<orbel::Ref<ZEMthread>>, kLevels> levels_;
  uint32_t nextLevel_ = 0;
  alignas(64) std::atomic<int32_t> queuedCount_{0};  ///< in the levels
  /// Each made by its kernel thread, and kept until the queue is destroyed.
  alignas(64) std::array<std::atomic<Lane*>, kMaxLanes> lanes_{};
  /// One above the highest lane made.
  std::atomic<uint32_t> laneEnd_{1};
};

namespace orbel {

/// The process's queue. Made on first use, and never destroyed.
ZEMexecQueue& executionQueue();

}  // namespace orbel

/// Appends to the process's queue at the resume level.
void queueRunnableThread(ZEMthread* thread);

int32_t purgeThreadsOfObject(const ZEMobject* object);
