#include "zem/threads/ZEMkernelWorker.h"

#include <string>
#include <utility>

#include "types/system/kernel_threads.h"
#include "types/system/lock_regions.h"
#include "types/system/run_control.h"
#include "utils/logging/log.h"
#include "zem/threads/ZEMexecQueue.h"
#include "zem/threads/wake_up.h"

ZEMkernelWorker::ZEMkernelWorker(int32_t index)
    : index_(index), counter_("slicesOnKernelThread-" + std::to_string(index + 1)) {
  ZEMinitCondition(&condition_);
}

bool ZEMkernelWorker::start() {
  thread_ = ZEMcreateThread(kernelWorkerMain, this);
  return thread_ != 0;
}

bool ZEMkernelWorker::assign(ZEMexecQueue& queue, uint32_t share) {
  if (busy() || exited()) return false;
  const ZEMregionLock lock(ZEM_REGION_WORKERS);
  // Other kernel threads than the main loop's may offer work too: the first to take the lock has it.
  if (busy() || exited()) return false;
  queue_ = &queue;
  slicesToRun_ = share;
  recalled_ = false;
  busy_ = true;
  orbel::beginBackgroundWork();
  ZEMsignalCondition(&condition_);
  return true;
}

uint32_t ZEMkernelWorker::collect() {
  return slicesDone_.load(std::memory_order_relaxed) != 0 ? slicesDone_.exchange(0) : 0;
}

void ZEMkernelWorker::wake() {
  if (exited()) return;
  const ZEMregionLock lock(ZEM_REGION_WORKERS);
  ZEMsignalCondition(&condition_);
}

void ZEMkernelWorker::join() {
  if (thread_ != 0) ZEMjoinThread(std::exchange(thread_, 0));
}

void* ZEMkernelWorker::kernelWorkerMain(void* worker) {
  ZEMkernelWorker& self = *static_cast<ZEMkernelWorker*>(worker);
  ZEMexecQueue::serveAsKernelThread(self.index_ + 1);
  while (const uint32_t share = self.awaitShare()) self.runShare(share);
  ORBEL_LOG(appErr, kLogTrace, "Loiter thread task=", self.index_, " done");
  return nullptr;
}

/// 0 when it is time to end.
uint32_t ZEMkernelWorker::awaitShare() {
  const ZEMregionLock lock(ZEM_REGION_WORKERS);
  while (slicesToRun_ == 0 && !ZEMstopRequested()) ZEMwaitCondition(&condition_, ZEM_REGION_WORKERS);
  const uint32_t share = std::exchange(slicesToRun_, 0);
  if (!ZEMstopRequested()) return share;
  exited_ = true;
  if (share != 0) becomeIdle();
  return 0;
}

void ZEMkernelWorker::runShare(uint32_t share) {
  report(queue_->runSlices(2 * share));
  while (queue_->holdsThreads() && !recalled_ && !ZEMstopRequested()) report(queue_->runBurst());
  becomeIdle();
}

void ZEMkernelWorker::report(uint32_t slices) {
  counter_.add(slices);
  slicesDone_ += slices;
}

void ZEMkernelWorker::becomeIdle() {
  busy_ = false;
  orbel::endBackgroundWork();
}
