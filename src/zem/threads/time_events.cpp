#include "zem/threads/time_events.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "types/values/ZEMprofileRecord.h"
#include "utils/logging/log.h"
#include "zem/threads/wake_up.h"

namespace {

ZEM_DEFINE_COUNTER(totalTimeEventCalls);

/// By due time, and in the order of posting within one second.
using Events = std::multimap<uint64_t, std::unique_ptr<ZEMevent>>;

struct Pending {
  std::mutex mutex;
  Events events;
};

Pending& pending() {
  static Pending& instance = *new Pending;
  return instance;
}

uint64_t orCurrentTime(uint64_t now) {
  return now != 0 ? now : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

bool isTimeType(ZEMevent::Type type) {
  if (type == ZEMevent::Type::Time) return true;
  ORBEL_LOG(appErr, kLogError, "Illegal event type: ", type);
  return false;
}

/// Null when no event is due; `secondsToNext` is then set, to 0 when none is pending.
std::unique_ptr<ZEMevent> takeDueEvent(uint64_t now, uint64_t& secondsToNext) {
  const std::lock_guard lock(pending().mutex);
  Events& events = pending().events;
  if (!events.empty() && events.begin()->first <= now) {
    return std::move(events.extract(events.begin()).mapped());
  }
  secondsToNext = events.empty() ? 0 : events.begin()->first - now;
  return nullptr;
}

}  // namespace

void postTimeEvent(ZEMevent* event) {
  if (!isTimeType(event->type)) return;
  {
    const std::lock_guard lock(pending().mutex);
    pending().events.emplace(event->when, event);
  }
  orbel::wakeMainLoop();
}

uint32_t removeTimeEvents(ZEMevent::Type type) {
  if (!isTimeType(type)) return 0;
  Events removed;
  {
    const std::lock_guard lock(pending().mutex);
    removed.swap(pending().events);
  }
  orbel::wakeMainLoop();
  return static_cast<uint32_t>(removed.size());
}

uint64_t postTimeEvents(uint64_t now) {
  totalTimeEventCalls().add(1);
  now = orCurrentTime(now);
  uint64_t secondsToNext = 0;
  bool anyDelivered = false;
  while (const std::unique_ptr<ZEMevent> event = takeDueEvent(now, secondsToNext)) {
    event->deliver();
    anyDelivered = true;
  }
  return secondsToNext << 1 | anyDelivered;
}

int64_t secondsToNextTimeEvent(uint64_t now) {
  now = orCurrentTime(now);
  const std::lock_guard lock(pending().mutex);
  if (pending().events.empty()) return -1;
  const uint64_t due = pending().events.begin()->first;
  return due > now ? static_cast<int64_t>(due - now) : 0;
}
