#include "zem/threads/ZEMthreadNative.h"

#include <sched.h>

#include <memory>
#include <utility>

#include "utils/base/handled_signals.h"
#include "utils/logging/log.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/exceptions.h"
#include "zem/threads/wake_up.h"

namespace {

/// The controller whose POSIX thread this is.
thread_local const ZEMthreadNative* ownController = nullptr;

const pthread_attr_t* threadAttributes() {
  static pthread_attr_t attributes;
  static std::once_flag initialised;
  std::call_once(initialised, [] {
    ORBEL_LOG(appOut, kLogInfo, "init of pthread_attr");
    pthread_attr_init(&attributes);
    pthread_attr_setscope(&attributes, PTHREAD_SCOPE_SYSTEM);
  });
  return &attributes;
}

}  // namespace

bool ZEMthreadNative::launch() {
  ORBEL_LOG(appOut, kLogInfo, "creating pthread");
  const ZEMhandledSignalsBlocked inheritedMask;
  orbel::beginBackgroundWork();
  pthread_t created;
  if (pthread_create(&created, threadAttributes(), nativeThreadMain, this) != 0) {
    orbel::endBackgroundWork();
    return false;
  }
  ORBEL_LOG(appOut, kLogInfo, "detach pthread");
  pthread_detach(created);
  return true;
}

void* ZEMthreadNative::nativeThreadMain(void* controller) {
  orbel::setCancellable(false);
  // Cancellation unwinds the stack, so this covers every way out.
  const std::unique_ptr<ZEMthreadNative, void (*)(ZEMthreadNative*)> running(
      static_cast<ZEMthreadNative*>(controller), nativeThreadCleanup);
  ownController = running.get();
  running->runMethod();
  return nullptr;
}

void ZEMthreadNative::runMethod() {
  setInMethod(true);
  if (thread->runState.hasEnded()) return;
  const ZEMsliceTimer timer(*thread);
  orbel::setCancellable(true);
  exitStatus_ =
      orbel::runLanguageCode(thread, [this] { return thread->callStack->method->entry.function(thread); });
}

void ZEMthreadNative::nativeThreadCleanup(ZEMthreadNative* controller) {
  orbel::setCancellable(false);
  controller->setInMethod(false);
  ownController = nullptr;
  ZEMthread* const thread = controller->thread;
  const int32_t status = controller->endedItself_ ? thread->runState.exitStatus() : controller->exitStatus_;
  orbel::finishThread(thread, status);
  orbel::endBackgroundWork();
}

void ZEMthreadNative::setInMethod(bool inside) {
  const std::lock_guard lock(mutex_);
  posixThread_ = pthread_self();
  inMethod_ = inside;
}

void ZEMthreadNative::resume() {
  const std::lock_guard lock(mutex_);
  resumed_ = true;
  // Counted here, so that the main loop cannot run dry before the POSIX thread has woken.
  if (std::exchange(waiting_, false)) orbel::beginBackgroundWork();
  condition_.notify_one();
}

void ZEMthreadNative::suspend() {
  if (ownController != this) return;
  const orbel::NoCancellation noCancellation;
  orbel::raisePostedExceptions(thread);
  while (thread->threadState() == ZEMthreadState::Suspended) {
    waitForResume();
    orbel::raisePostedExceptions(thread);
  }
  if (thread->runState.hasEnded() && !endedItself_) pthread_exit(nullptr);
}

void ZEMthreadNative::waitForResume() {
  std::unique_lock lock(mutex_);
  if (!resumed_) {
    waiting_ = true;
    orbel::endBackgroundWork();
    condition_.wait(lock, [this] { return resumed_; });
  }
  resumed_ = false;
}

void ZEMthreadNative::terminate() {
  if (ownController == this) {
    endedItself_ = true;
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    if (inMethod_ && !waiting_) pthread_cancel(posixThread_);
  }
  resume();
}

void ZEMthreadNative::yield() {
  sched_yield();
  suspend();
}
