#include "zem/objects/final_work.h"

#include <atomic>

#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/threads/ZEMthread.h"

namespace {

/// The waiting thread, with a reference; null while none waits.
constinit std::atomic<ZEMthread*> finalWorkRecord{nullptr};

ZEMreferenceToData<ZEMthread> exchangeWaiter(ZEMthread* thread) {
  return ZEMreferenceToData<ZEMthread>(finalWorkRecord.exchange(thread ? orbel::shared(thread) : nullptr));
}

}  // namespace

int waitForFinalWork(ZEMthread* thread, ZEMtype& result) {
  // Announced first, so that a stop just before the suspension is not lost.
  static_cast<void>(thread->runState.expectWakeUp());
  exchangeWaiter(thread);
  thread->suspendThread();
  result = 0;
  return ZEM_BUILTIN_SUSPENDED;
}

bool runFinalWork() {
  const ZEMreferenceToData<ZEMthread> waiter = exchangeWaiter(nullptr);
  if (!waiter.storage()) return false;
  startThread(waiter.storage());
  return true;
}
