#pragma once

// What the scheduler's own units share about starting and ending threads. Nothing here may be called with a
// lock held: finishing one thread can start the next, and a direct call runs on the spot.

#include <cstdint>

#include "zem/threads/ZEMthread.h"

namespace orbel {

/// The result of a slice, and the exit status of a thread, that has met an error.
inline constexpr int32_t kThreadFailed = -1;

/// Does what a transition of the thread's RunState has left to its caller, which holds a reference.
void carryOut(ZEMthread* thread, RunState::Duty duty);

/// As carryOut, for the owner that has run the thread's slices and released it with `duty`. When the
/// thread ends and takes on its object's next call (ZEMthread::renew), that call is started and left for
/// the caller to queue at the resume level, where a thread made for it would have gone: then it gives true.
[[nodiscard]] bool carryOutAfterSlices(ZEMthread* thread, RunState::Duty duty);

/// For the owner: raises what other kernel threads have posted.
void raisePostedExceptions(ZEMthread* thread);

/// For the owner, once the thread's code has returned for the last time. It drops the runtime's reference,
/// and starts the thread that the object admits next.
void finishThread(ZEMthread* thread, int32_t exitStatus);

/// For the owner of a thread that has ended through an error: its reply-to, if it is an OID, gets nil as
/// from `return (nil)`, so that no caller waits for ever. A thread that has returned has ended well.
void answerFailedInvocation(ZEMthread* thread);

void reportUnsupportedMode(const ZEMinvocationData& method);

}  // namespace orbel
