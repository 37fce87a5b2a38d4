#include "zem/threads/wake_up.h"

#include <sys/eventfd.h>

#include <atomic>
#include <cstdint>

#include "types/system/run_control.h"
#include "types/system/signals.h"
#include "zem/threads/NoCancellation.h"

namespace {

enum class Loop { Awake, Asleep, Woken };

std::atomic<Loop> loop{Loop::Awake};
std::atomic<int32_t> backgroundWork{0};
std::atomic<bool> stopSignalled{false};

/// Opened before the loop first sleeps, and never closed: a detached thread may write to it during exit.
std::atomic<int> wakeUpDescriptor{-1};

int openWakeUpDescriptor() {
  if (wakeUpDescriptor < 0) wakeUpDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return wakeUpDescriptor;
}

void onStopSignal() {
  stopSignalled = true;
  orbel::wakeMainLoop();
}

[[maybe_unused]] const bool hookInstalled = (ZEMsetStopHook(onStopSignal), true);

}  // namespace

namespace orbel {

void wakeMainLoop() {
  if (loop == Loop::Woken || loop.exchange(Loop::Woken) != Loop::Asleep) return;
  const NoCancellation noCancellation;
  eventfd_write(wakeUpDescriptor, 1);
}

void beginBackgroundWork() { ++backgroundWork; }

void endBackgroundWork() {
  --backgroundWork;
  wakeMainLoop();
}

bool stopWasSignalled() { return stopSignalled.load(std::memory_order_relaxed) && ZEMstopRequested(); }

bool hasBackgroundWork() { return backgroundWork != 0; }

void clearWakeUp() { loop = Loop::Awake; }

bool wakeUpPending() { return loop == Loop::Woken; }

MainLoopSleep::MainLoopSleep() : descriptor_(openWakeUpDescriptor()) {
  Loop expected = Loop::Awake;
  mayBlock_ = loop.compare_exchange_strong(expected, Loop::Asleep);
}

MainLoopSleep::~MainLoopSleep() {
  if (!mayBlock_) return;
  Loop expected = Loop::Asleep;
  loop.compare_exchange_strong(expected, Loop::Awake);
  eventfd_t wakeUps;
  eventfd_read(descriptor_, &wakeUps);
}

}  // namespace orbel
