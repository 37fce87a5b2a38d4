#pragma once

// The kernel threads that run slices: the main loop's, which is number 0, and the workers. The main loop
// keeps small amounts of work to itself, and wakes workers with a share each when more is queued.

#include <cstdint>

class ZEMexecQueue;

inline constexpr int32_t kMaxKernelThreads = 128;

/// Starts a worker for each kernel thread but the first; the count is brought into 1 to kMaxKernelThreads.
/// `minimumWork` queued threads, 3 unless it is positive, never wake a worker. A failure requests a stop.
/// Call it once; until then there is one kernel thread.
void createKernelWorkers(int32_t kernelThreads, int32_t minimumWork);

// The rest is for the main loop's thread.

/// Runs about `maxSlices` slices at most, together with the workers. Not 0 when work was done.
uint32_t ZEMexecuteQAL2thread(uint32_t maxSlices);

/// Hands out shares once, runs the caller's own, and collects what the workers have done.
int32_t runSharedSlices(ZEMexecQueue& queue, uint32_t maxSlices);

namespace orbel {

/// For any kernel thread that has just queued a thread: while the main loop finds its slices long, as of
/// threads that compute, the first idle worker is handed a share, so that the queued thread need not wait
/// for the end of a long slice to be handed out.
void offerToIdleWorker(ZEMexecQueue& queue);

/// Forgets how long the main loop's slices have been, so that what ran until now, such as the boot's first
/// object, hands no later thread to a worker before the main loop has measured its own.
void forgetSliceLengths();

}  // namespace orbel

/// Has the waiting workers look at the run state; they end once a stop is requested.
void wakeIdleWorkers();

/// After a stop request: waits for the workers to end and joins them. Gives the number that were still
/// running when the time was up, in which case none is joined.
uint32_t stopKernelWorkers(int32_t graceSeconds);
