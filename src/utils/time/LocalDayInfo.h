#pragma once

#include <cstdint>
#include <ctime>

/// One local calendar day. Most zones change their clocks before 03:00, so later times of the day
/// convert by arithmetic from that instant, with no call of localtime_r.
struct LocalDayInfo {
  /// The day that holds a time in epoch seconds.
  static LocalDayInfo of(int64_t seconds);

  /// The day of the real clock's present time.
  static LocalDayInfo today();

  bool contains(int64_t seconds) const { return dayStart <= seconds && seconds < nextDayStart; }

  /// The local time of any instant, of this day or not.
  std::tm toLocal(int64_t seconds) const;

  std::tm threeOClockLocal;
  int64_t threeOClock;
  int64_t dayStart;
  int64_t nextDayStart;
};

/// The local time of a second count: by the day's arithmetic where it holds, else from the time zone.
std::tm localTimeOf(int64_t seconds, const LocalDayInfo* day = nullptr);

/// The day on which the process started, filled before all ordinary static objects.
extern const LocalDayInfo localDayAtStart;
