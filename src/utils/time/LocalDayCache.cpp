#include "utils/time/LocalDayCache.h"

const LocalDayInfo* LocalDayCache::lookup(int64_t key) {
  const TimedLock lock(mutex_, ORBEL_LOCATION);
  const auto [entry, added] = days_.try_emplace(key);
  if (added) entry->second = key == 0 ? LocalDayInfo::today() : LocalDayInfo::of(key);
  return &entry->second;
}
