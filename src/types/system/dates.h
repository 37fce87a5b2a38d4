#pragma once

// Times are unsigned 32-bit seconds since 1970-01-01 00:00:00 UTC. Their calendar form is a
// date-fields assoc: the int32 entries "seconds", "minutes", "hours", "dayOfMonth", "month" (from 1),
// "year", "dayOfWeek" (0 is Sunday), "dayOfYear" (from 0), "isDST" and "gmtDelta" (the seconds to add
// for universal time), and the string "localTimezoneName". A field that is missing or no integer
// counts as 0. A result may be the same value as the argument.

#include <cstdint>

class ZEMtype;

/// The mode of ZEMsecondsToDateFields for universal time; any other means local time.
inline constexpr int ZEM_UNIVERSAL_TIME = 1;

/// Returns 0.
int ZEMsecondsToDateFields(ZEMtype& result, uint32_t seconds, int mode);

/// Fields out of range carry over, so day 32 lies in the next month. 0xFFFFFFFF for a value that is
/// no assoc.
uint32_t ZEMdateFieldsToSeconds(const ZEMtype& fields);

/// a - b, in seconds.
int32_t ZEMtimeDifference(const ZEMtype& a, const ZEMtype& b);

/// "Tue, 05 Mar 2024 14:07:09 GMT"; the empty string for a value that is no assoc.
void ZEMrfc1123Date(ZEMtype& result, const ZEMtype& fields);

/// "2024-03-05T15:07:09+01:00"; the empty string for a value that is no assoc.
void ZEMiso8601Date(ZEMtype& result, const ZEMtype& fields);

/// Gives the universal fields of the instant, or the int32 0 when it cannot be read or is out of
/// range. Any zone but "GMT" means local time; two-digit years below 20 follow the year 2000.
void ZEMparseRFC1123Date(ZEMtype& result, const ZEMtype& text);
