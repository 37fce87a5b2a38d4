#pragma once

// The log call:
//
//   ORBEL_LOG(appErr, kLogError, "cannot open ", path, " errno=", errno);
//
// The pieces are texts, numbers, pointers and whatever else has an appender (LogMessageRecord.h). They
// are evaluated only when the component's mask has the severity. The call adds the line end.

#include <cstdint>
#include <string_view>

#include "utils/base/Immortal.h"
#include "utils/base/SharedMemoryVariable.h"
#include "utils/base/compiler_hints.h"
#include "utils/logging/LogMessageRecord.h"
#include "utils/logging/severity.h"

/// The severities that a component logs. LogManager::registerComponent puts it within reach of the
/// -logmask and +logmask options.
using LogMask = SMV_StandaloneNumeric<unsigned>;

namespace orbel {
extern Immortal<LogMask> appMask;
extern Immortal<LogMask> ioMask;
}  // namespace orbel

/// The masks and the standard managers are built before all ordinary static objects and never destroyed.
inline constexpr LogMask& app_logMask = orbel::appMask.value;
inline constexpr LogMask& io_logMask = orbel::ioMask.value;
extern LogManager* stdoutLogManager;
extern LogManager* stderrLogManager;

/// Null until LogManager::openDefaultLog succeeds.
extern LogManager* defaultLogManager;

/// A component's mask together with a destination. Other components define their own:
///   inline constexpr LogChannel qal2Out{qal2_logMask, stdoutLogManager};
struct LogChannel {
  /// A channel whose manager is null logs nothing.
  bool enabled(uint32_t severity) const {
    return ORBEL_UNLIKELY(mask.get() & severity & kLogSeverityBits) && manager != nullptr;
  }

  const LogMask& mask;
  LogManager* const& manager;
};

inline constexpr LogChannel appOut{app_logMask, stdoutLogManager};
inline constexpr LogChannel appErr{app_logMask, stderrLogManager};
inline constexpr LogChannel appFile{app_logMask, defaultLogManager};
inline constexpr LogChannel ioOut{io_logMask, stdoutLogManager};
inline constexpr LogChannel ioErr{io_logMask, stderrLogManager};

/// Writes one line whatever the masks say; for a caller that names a site other than its own.
template <typename... Pieces>
ORBEL_COLD void writeLogLine(LogManager& manager, uint32_t severity, LogSite site, const Pieces&... pieces) {
  LogMessageRecord record(manager, severity, site);
  static_cast<void>((record << ... << pieces));
  record.writeLine();
}

#define ORBEL_LOG_SITE (LogSite{std::string_view(__FILE__, sizeof __FILE__ - 1), __LINE__})

#define ORBEL_LOG(channel, severity, ...)                                          \
  do {                                                                             \
    if ((channel).enabled(severity)) {                                             \
      ::writeLogLine(*(channel).manager, (severity), ORBEL_LOG_SITE, __VA_ARGS__); \
    }                                                                              \
  } while (false)

/// Writes a line from a signal handler: on the stack, with no ring, lock or time-zone lookup, and so
/// ahead of any queued lines. Tests the channel's mask and preserves errno.
void logFromSignalHandler(const LogChannel& channel, uint32_t severity, LogSite site,
                          std::string_view message);

/// Waits until every manager with a writer thread has written what is queued. This happens at exit;
/// call it before a deliberate abort.
void drainLogs();
