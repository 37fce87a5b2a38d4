#pragma once

// Pieces of the scheduler's log records and dumps.

#include "types/system/debug_flags.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/threads/ZEMthread.h"

/// An INFO record that is written only while a debug category is on.
#define ZEM_TRACE(category, channel, ...)                                  \
  do {                                                                     \
    if (ZEMdebugging(category)) ORBEL_LOG(channel, kLogInfo, __VA_ARGS__); \
  } while (false)

namespace orbel {

/// "At file:line ", or nothing while the thread has no source file. The thread may be null.
struct PositionOf {
  const ZEMthread* thread;
  const char* preposition = "At ";
};

/// "class key:instance number".
struct NumberOf {
  const ZEMobject* object;
};

LogMessageRecord& operator<<(LogMessageRecord& record, PositionOf piece);
LogMessageRecord& operator<<(LogMessageRecord& record, NumberOf piece);

}  // namespace orbel
