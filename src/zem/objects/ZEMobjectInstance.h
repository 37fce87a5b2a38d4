#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "zem/objects/ThreadList.h"
#include "zem/objects/ZEMinvocation.h"
#include "zem/objects/ZEMobject.h"
#include "zem/threads/ZEMthread.h"

/// Lets a method run beside the threads that are active on an object.
struct ZEMconcurrencyGrant {
  ZEMstring methodName;
  int32_t level;  ///< the highest inheritance level whose method it covers
  bool keep;      ///< otherwise it is used once
};

/// An instance of a class of the language. It runs one method at a time, unless a grant allows more.
///
/// Make it with `new`. The first reference is the creator's, and deleteObject drops it. Each thread of
/// the object and each delivery holds another, so the instance data outlasts all code that runs on it.
class ZEMobjectInstance final : public ZEMobject {
 public:
  /// The class must be resolved.
  explicit ZEMobjectInstance(ZEMclass* record);
  ~ZEMobjectInstance() override;

  orbel::Ref<ZEMthread> performCall(int32_t* status, const ZEMinvocation& call) override;
  /// A call from a thread that has to wait for the object is kept without a thread until it is admitted.
  void postCall(int32_t* status, const ZEMinvocation& call) override;

  /// The status that performCall would give, with the same reports, but nothing is counted or run.
  [[nodiscard]] int32_t checkCall(const ZEMinvocation& call) const;

  /// Takes leave of an ended thread. Gives the delayed thread that is admitted in its place, if any, for
  /// the caller to start; see orbel::dismissThread for `drained`.
  [[nodiscard]] orbel::Ref<ZEMthread> threadEnded(ZEMthread* thread, bool objectModified, int32_t exitStatus,
                                                  std::optional<orbel::ThreadMakings>& drained);

  /// Refuses further calls, turns the OIDs external, ends every thread of the object but `deleter`, which
  /// may be null, and drops the creator's reference. Only the first call does anything.
  void deleteObject(const ZEMthread* deleter);
  bool isDeleted() const { return deleted_.load(std::memory_order_relaxed); }

  /// Whether the watchers of Standard.Object may have been given a value. Until they have, nobody needs the
  /// admission lock to know that there are none, which spares the end of every thread that modified the
  /// object a turn at it. Note it under that lock, or before anyone else can reach the object.
  bool mayBeWatched() const { return watched_.load(std::memory_order_acquire); }
  void noteWatched() { watched_.store(true, std::memory_order_release); }

  /// The variables of one inheritance level.
  void* instanceData(uint32_t level) const { return instanceData_[level]; }

  /// Guards what follows, and the object's watchers; see admission.h. Each object has its own, so that
  /// kernel threads that deliver to different objects do not wait for one another.
  mutable std::mutex admissionLock;
  std::vector<ZEMconcurrencyGrant> concurrencyGrants;
  orbel::ThreadList delayedThreads;
  /// Calls delayed without a thread of their own yet, in their turn among the delayed threads; made with
  /// the first of them.
  std::unique_ptr<std::deque<orbel::ThreadMakings>> waitingCalls;
  uint32_t arrivals = 0;  ///< numbers the delayed threads and waiting calls in the order of their arrival
  orbel::ThreadList admittedThreads;  ///< also those that have released their hold
  uint32_t activeThreadCount = 0;     ///< admitted threads that still hold the object
  uint32_t totalThreadCount = 0;      ///< delayed and admitted threads

 private:
  orbel::Ref<ZEMthread> invoke(int32_t* status, const ZEMinvocation& call, bool threadWanted);

  const std::unique_ptr<void*[]> instanceData_;
  std::atomic<bool> deleted_{false};  ///< set under the admission lock
  std::atomic<bool> watched_{false};
};

/// Invokes a method for `call.caller`, which is suspended until the reply if the method has not ended yet.
/// The caller's own OID takes the place of `call.replyTo`.
orbel::Ref<ZEMthread> invokeForThread(ZEMobject* object, int32_t* status, ZEMinvocation call);
