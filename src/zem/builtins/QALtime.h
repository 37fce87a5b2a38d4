#pragma once

// Sleeping, clocks, dates and the process's statistics. A relative time is uint32 seconds since the
// epoch, and an absolute time the assoc of date fields of types/system/dates.h.

class ZEMthread;
class ZEMtype;

/// Suspends the thread and gives 0, or gives -1 at once for anything but an int32. The clock counts whole
/// seconds, so the pause may be up to one second short.
int sleepForSeconds(ZEMthread* thread, ZEMtype& result, const ZEMtype& seconds);

/// Every profile record's value, by name.
int getSystemInfo(ZEMthread* thread, ZEMtype& result);
/// One of them, or nil.
int getSystemInfoAttribute(ZEMthread* thread, ZEMtype& result, const ZEMtype& name);

int getLocalRelativeTime(ZEMthread* thread, ZEMtype& result);
/// Wall-clock milliseconds since the epoch.
int getRelativeMilliseconds(ZEMthread* thread, ZEMtype& result);
/// Processor ticks since the process started.
int getTicksSinceBoot(ZEMthread* thread, ZEMtype& result);

/// In universal time when the flag is 1, else in local time.
int convertLocalRelativeTimeToAbsolute(ZEMthread* thread, ZEMtype& result, const ZEMtype& seconds,
                                       const ZEMtype& universal);
int convertAbsoluteToLocalRelativeTime(ZEMthread* thread, ZEMtype& result, const ZEMtype& time);
int timeDifference(ZEMthread* thread, ZEMtype& result, const ZEMtype& later, const ZEMtype& earlier);

int rfc1123Date(ZEMthread* thread, ZEMtype& result, const ZEMtype& time);
int iso8601Date(ZEMthread* thread, ZEMtype& result, const ZEMtype& time);
int convertRFC1123date(ZEMthread* thread, ZEMtype& result, const ZEMtype& text);
