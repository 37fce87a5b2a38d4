#include "utils/time/LocalDayInfo.h"

#include "utils/base/compiler_hints.h"
#include "utils/time/clock.h"

namespace {

constexpr int kBaseHour = 3;
constexpr int kHoursPerDay = 24;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

/// Moves `day` to a full hour of its date, and returns that instant.
int64_t moveToHour(std::tm& day, int hour) {
  day.tm_hour = hour;
  day.tm_min = day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

}  // namespace

ORBEL_INIT_EARLY(kInitLocalDay) const LocalDayInfo localDayAtStart = LocalDayInfo::today();

LocalDayInfo LocalDayInfo::of(int64_t seconds) {
  std::tm start = localTimeOf(seconds);
  std::tm base = start;
  std::tm end = start;
  const int64_t threeOClock = moveToHour(base, kBaseHour);
  return {base, threeOClock, moveToHour(start, 0), moveToHour(end, kHoursPerDay)};
}

LocalDayInfo LocalDayInfo::today() { return of(getCurrentTime(nullptr, true)->tv_sec); }

std::tm LocalDayInfo::toLocal(int64_t seconds) const {
  const bool steadyFromBase = threeOClockLocal.tm_hour == kBaseHour &&
                              nextDayStart - threeOClock == (kHoursPerDay - kBaseHour) * kSecondsPerHour;
  if (!steadyFromBase || seconds < threeOClock || seconds >= nextDayStart) return localTimeOf(seconds);

  const auto elapsed = static_cast<int>(seconds - threeOClock);
  std::tm local = threeOClockLocal;
  local.tm_hour += elapsed / kSecondsPerHour;
  local.tm_min = elapsed % kSecondsPerHour / kSecondsPerMinute;
  local.tm_sec = elapsed % kSecondsPerMinute;
  return local;
}

std::tm localTimeOf(int64_t seconds, const LocalDayInfo* day) {
  if (day != nullptr) return day->toLocal(seconds);
  const std::time_t time = seconds;
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}
