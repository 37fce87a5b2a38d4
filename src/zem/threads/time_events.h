#pragma once

// The pending time events. Any kernel thread may post one; the main loop delivers them. Times are whole
// seconds since the epoch, and a `now` of 0 stands for the current time.

#include <cstdint>

#include "zem/threads/ZEMevent.h"

/// Takes over a time event made with `new`. An event of another type is refused with an error record, and
/// stays the caller's.
void postTimeEvent(ZEMevent* event);

/// Destroys every pending event and gives their number. Any type but Time is refused, and gives 0.
uint32_t removeTimeEvents(ZEMevent::Type type);

/// Delivers and destroys the events that are due, earliest first. Bit 0 of the result says whether there
/// were any; the bits above it hold the seconds until the next one, 0 when none is pending.
uint64_t postTimeEvents(uint64_t now);

/// 0 when an event is due, and -1 when none is pending.
int64_t secondsToNextTimeEvent(uint64_t now);
