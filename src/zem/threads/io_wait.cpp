#include "zem/threads/io_wait.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "types/values/ZEMprofileRecord.h"
#include "utils/base/handled_signals.h"
#include "zem/threads/ZEMselectTable.h"
#include "zem/threads/tracing.h"
#include "zem/threads/wake_up.h"

namespace {

using Snapshot = ZEMselectTable::Snapshot;

ZEM_DEFINE_COUNTER(totalWaitForIOcalls);

constexpr int32_t kNothingToWaitFor = -1;
constexpr int32_t kRetry = 1;

/// Without a wake-up descriptor, the main loop looks for work this often.
constexpr uint32_t kBlindSleepSeconds = 1;

struct PollResult {
  int ready;
  bool interrupted;
};

PollResult pollFor(Snapshot& watched, uint32_t seconds, const sigset_t* signalMask = nullptr) {
  const timespec limit{seconds, 0};
  const int ready = ppoll(watched.descriptors.data(), watched.descriptors.size(),
                          seconds == kWaitForever ? nullptr : &limit, signalMask);
  return {ready, ready < 0 && errno == EINTR};
}

/// Signals are held back between the look at the run state and the poll, so a stop cannot slip in between.
/// One that came earlier counts as an interruption, unless a descriptor is ready.
PollResult pollUnlessStopped(Snapshot& watched, uint32_t seconds) {
  if (seconds == 0) return pollFor(watched, 0);
  const ZEMhandledSignalsBlocked heldBack;
  if (!ZEMstopRequested()) return pollFor(watched, seconds, &heldBack.previousMask());
  const int ready = pollFor(watched, 0).ready;
  return {ready, ready <= 0};
}

PollResult pollUnlessWoken(Snapshot& watched, uint32_t seconds) {
  const orbel::MainLoopSleep sleep;
  if (sleep.descriptor() < 0) seconds = std::min(seconds, kBlindSleepSeconds);
  watched.descriptors.push_back({sleep.descriptor(), POLLIN, 0});
  return pollFor(watched, sleep.mayBlock() ? seconds : 0);
}

const char* setOf(const pollfd& polled) {
  if (polled.events & POLLOUT) return "write";
  return polled.revents == POLLPRI ? "exception" : "read";
}

int32_t deliverReady(const Snapshot& watched) {
  int32_t delivered = 0;
  for (size_t index = 0; index < watched.serials.size(); ++index) {
    const pollfd& polled = watched.descriptors[index];
    if (polled.revents == 0) continue;
    ZEMioEvent* const event = ZEMselectTable::instance().claim(watched.serials[index]);
    if (!event) {
      ORBEL_LOG(appErr, kLogInfo, "Skipping table entry ", index, " as it is null");
      continue;
    }
    ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "\t", setOf(polled), " set, fd= ", polled.fd);
    if (!event->deliver()) delete event;
    ++delivered;
  }
  return delivered;
}

int32_t conclude(const Snapshot& watched, PollResult result, uint32_t seconds) {
  if (result.ready > 0) return deliverReady(watched);
  if (watched.serials.empty()) return 0;
  if (result.interrupted && ZEMstopRequested()) {
    ORBEL_LOG(appErr, kLogInfo, "select interrupted, shutdownRequested");
    return 0;
  }
  ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "select returns ", result.ready);
  if (seconds != kWaitForever || result.ready == 0 || result.interrupted) return 0;
  ORBEL_LOG(appErr, kLogInfo, "select error, permit retry");
  return kRetry;
}

Snapshot beginWait(uint32_t seconds) {
  totalWaitForIOcalls().add(1);
  Snapshot watched = ZEMselectTable::instance().snapshot();
  if (!watched.serials.empty()) return watched;
  if (seconds == 0) {
    ORBEL_LOG(appErr, kLogTrace, "no I/O events, no delay");
  } else if (seconds == kWaitForever) {
    ORBEL_LOG(appErr, kLogTrace, "Infinite delay, no I/O events");
  } else {
    ORBEL_LOG(appErr, kLogTrace, "NO I/O events, delay=", seconds);
  }
  return watched;
}

}  // namespace

int32_t ZEMwaitForIO(uint32_t timeoutSeconds) {
  const bool forever = timeoutSeconds == kWaitForever;
  Snapshot watched = beginWait(timeoutSeconds);
  if (watched.serials.empty()) {
    if (forever) return kNothingToWaitFor;
    if (timeoutSeconds == 0) return 0;
  }
  PollResult result;
  do {
    result = pollUnlessStopped(watched, timeoutSeconds);
  } while (forever && result.interrupted && !ZEMstopRequested());
  return conclude(watched, result, timeoutSeconds);
}

int32_t orbel::waitForIOOrWakeUp(uint32_t timeoutSeconds) {
  if (timeoutSeconds == 0) return ZEMwaitForIO(0);
  Snapshot watched = beginWait(timeoutSeconds);
  // Background work wakes the loop for what it leaves behind before it ends, hence the order of the tests.
  if (timeoutSeconds == kWaitForever && watched.serials.empty() && !hasBackgroundWork() && !wakeUpPending()) {
    return kNothingToWaitFor;
  }
  const PollResult result = pollUnlessWoken(watched, timeoutSeconds);
  return conclude(watched, result, timeoutSeconds);
}
