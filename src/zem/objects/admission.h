#pragma once

// Which threads of an object may run. One holds the object at a time, from its start to its end and also
// while it is suspended; the others are delayed, oldest first, unless a grant lets them in beside it.
// The object's admission lock guards all of this, and a thread is only started after it is released.

#include <cstdint>
#include <optional>

#include "zem/objects/ZEMobjectInstance.h"

/// As the level of a grant: methods of every level.
inline constexpr int32_t ZEM_EVERY_LEVEL = -1;

/// Adds a grant, and starts the oldest delayed thread that it allows. That uses up a grant without `keep`.
void allowConcurrentMethod(ZEMobjectInstance* object, const ZEMstring& methodName, int32_t level, bool keep);

/// The same for the level of the named class; every level for "." or an unknown name.
void allowConcurrentForClass(ZEMobjectInstance* object, const ZEMstring& methodName,
                             const ZEMstring& className, bool keep);

/// The same, but "." stands for the level at which `thread` runs.
void allowConcurrentForThread(ZEMobjectInstance* object, const ZEMthread* thread, const ZEMstring& methodName,
                              const ZEMstring& className, bool keep);

/// Makes `array` hold one [method name, keep, level] per grant, and gives their number.
uint32_t listConcurrencyGrants(const ZEMobjectInstance* object, ZEMtype& array);

/// Gives up the hold of `holder`, if it has one. When nobody holds the object any more, the oldest delayed
/// thread starts.
void releaseQueuedThread(ZEMobjectInstance* object, ZEMthread* holder);

// The caller of the next three holds the object's admission lock.

/// Whether `grant` allows the thread. With null any grant of the object will do, and is used.
bool mayRunConcurrently(ZEMobjectInstance* object, const ZEMthread* thread, const ZEMconcurrencyGrant* grant);

/// Admits the oldest delayed thread, or the oldest that the grant allows, for the caller to start.
[[nodiscard]] orbel::Ref<ZEMthread> takeDelayedThread(ZEMobjectInstance* object);
[[nodiscard]] orbel::Ref<ZEMthread> takeAllowedDelayedThread(ZEMobjectInstance* object,
                                                             const ZEMconcurrencyGrant& grant);

namespace orbel {

/// What became of a thread that asked for its object.
struct AdmissionResult {
  enum Outcome { Alone, ByGrant, Delayed, ObjectDeleted };

  Outcome outcome;
  uint32_t othersActive;
};

/// Keeps a call that the object cannot admit now as its makings alone, counted as a delayed thread, to
/// become a thread as it is admitted. False, with nothing done, when the object is free, a grant may let
/// the method in or the object is deleted: the caller then makes the thread and admits it.
[[nodiscard]] bool waitWithoutThread(ZEMobjectInstance* object, ThreadMakings& makings,
                                     uint32_t* othersActive);

/// Makes threads of the waiting calls, delayed among the delayed threads in their turn. The caller holds
/// the object's admission lock.
void makeWaitingThreads(ZEMobjectInstance* object);

/// Enters a new thread with its object. The caller starts it if it is admitted.
[[nodiscard]] AdmissionResult admitThread(ZEMobjectInstance* object, ZEMthread* thread);

/// Removes an ended thread, and gives the one admitted in its place, for the caller to start. When the next
/// call in turn waits as its makings alone, runs in slices and the ended thread may take it on
/// (ZEMthread::mayTakeAnotherCall), the ended thread keeps the hold instead: the call moves to `drained`,
/// and the ended thread is given, for the caller to renew from it and start.
[[nodiscard]] Ref<ZEMthread> dismissThread(ZEMobjectInstance* object, ZEMthread* thread,
                                           std::optional<ThreadMakings>& drained);

/// Traces, under ZEM_DEBUG_BLOCKED, the thread that the end of the holder admits, once it has its frame.
void traceAdmittedInTurn(const ZEMthread& next);

}  // namespace orbel
