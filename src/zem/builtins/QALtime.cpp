#include "zem/builtins/QALtime.h"

#include <ctime>

#include "types/system/dates.h"
#include "types/values/ZEMfunctions.h"
#include "types/values/ZEMprofileRecord.h"
#include "zem/builtins/arguments.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/time_events.h"

using orbel::finishWith;
using orbel::numericArgument;

int sleepForSeconds(ZEMthread* thread, ZEMtype& result, const ZEMtype& seconds) {
  if (seconds.type != ZEM_INT32) return finishWith(result, orbel::kFailureResult);
  const int64_t due = std::time(nullptr) + (seconds.value.i > 0 ? seconds.value.i : 0);
  postTimeEvent(new ZEMevent(static_cast<uint64_t>(due), *thread));
  thread->suspendThread();
  result = 0;
  return ZEM_BUILTIN_SUSPENDED;
}

int getSystemInfo(ZEMthread*, ZEMtype& result) { return finishWith(result, ZEMprofileValues()); }

int getSystemInfoAttribute(ZEMthread*, ZEMtype& result, const ZEMtype& name) {
  ZEMtype value;
  if (name.isString()) ZEMprofileValue(value, name.asString().view());
  return finishWith(result, value);
}

int getLocalRelativeTime(ZEMthread*, ZEMtype& result) {
  return finishWith(result, static_cast<uint32_t>(std::time(nullptr)));
}

int getRelativeMilliseconds(ZEMthread*, ZEMtype& result) { return finishWith(result, currentMilliseconds()); }

int getTicksSinceBoot(ZEMthread*, ZEMtype& result) { return finishWith(result, ticksSinceStart()); }

int convertLocalRelativeTimeToAbsolute(ZEMthread*, ZEMtype& result, const ZEMtype& seconds,
                                       const ZEMtype& universal) {
  ZEMsecondsToDateFields(result, numericArgument(seconds), static_cast<int>(numericArgument(universal)));
  return ZEM_BUILTIN_DONE;
}

int convertAbsoluteToLocalRelativeTime(ZEMthread*, ZEMtype& result, const ZEMtype& time) {
  return finishWith(result, ZEMdateFieldsToSeconds(time));
}

int timeDifference(ZEMthread*, ZEMtype& result, const ZEMtype& later, const ZEMtype& earlier) {
  return finishWith(result, ZEMtimeDifference(later, earlier));
}

int rfc1123Date(ZEMthread*, ZEMtype& result, const ZEMtype& time) {
  ZEMrfc1123Date(result, time);
  return ZEM_BUILTIN_DONE;
}

int iso8601Date(ZEMthread*, ZEMtype& result, const ZEMtype& time) {
  ZEMiso8601Date(result, time);
  return ZEM_BUILTIN_DONE;
}

int convertRFC1123date(ZEMthread*, ZEMtype& result, const ZEMtype& text) {
  ZEMparseRFC1123Date(result, text);
  return ZEM_BUILTIN_DONE;
}

ZEM_REGISTER_BUILTIN(sleepForSeconds);
ZEM_REGISTER_BUILTIN(getSystemInfo);
ZEM_REGISTER_BUILTIN(getSystemInfoAttribute);
ZEM_REGISTER_BUILTIN(convertLocalRelativeTimeToAbsolute);
ZEM_REGISTER_BUILTIN(convertAbsoluteToLocalRelativeTime);
ZEM_REGISTER_BUILTIN(getLocalRelativeTime);
ZEM_REGISTER_BUILTIN(getRelativeMilliseconds);
ZEM_REGISTER_BUILTIN(getTicksSinceBoot);
ZEM_REGISTER_BUILTIN(rfc1123Date);
ZEM_REGISTER_BUILTIN(iso8601Date);
ZEM_REGISTER_BUILTIN(convertRFC1123date);
ZEM_REGISTER_BUILTIN(timeDifference);
