#pragma once

// What the units of this folder share, and nothing outside it needs.

#include <pthread.h>

#include <cstdint>
#include <string_view>

#include "utils/logging/LogManager.h"

namespace orbel {

/// Keeps the calling thread from being cancelled while it holds a slot of a ring: a write is a
/// cancellation point, and a slot lost with a cancelled thread would never come back.
class [[nodiscard]] CancellationHold {
 public:
  CancellationHold() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
  ~CancellationHold() { pthread_setcancelstate(previous_, nullptr); }
  CancellationHold(const CancellationHold&) = delete;
  CancellationHold& operator=(const CancellationHold&) = delete;

 private:
  int previous_ = PTHREAD_CANCEL_ENABLE;
};

/// "coalesceIOVEC": one for each record, and one for each of its pieces that continued the one before.
extern Immortal<SMV_StandaloneNumeric<unsigned>> coalescedPieces;

/// 0 when the variable is not set.
int32_t numberFromEnvironment(const char* name);

/// The "LOG" node, or the root until the log subsystem is initialised.
VariableParent logStatisticsParent();

/// A node that lives until the process ends.
SharedMemoryVariableNode* makeLastingNode(VariableParent parent, std::string_view name);

/// Replaces a null standard manager by one that follows the settings.
void ensureStandardManagers(const LogSubsystemSettings& settings);

/// The managers that are drained at exit and turned to direct mode in a forked child.
void watchManager(LogManager* manager);
void forgetManager(LogManager* manager);
void installExitAndForkHandlers();

/// The limits of the tables of components and of flag names.
inline constexpr size_t MAX_SUPPORTED_COMPONENTS = 63;
inline constexpr size_t MAX_DISTINCT_FLAG_ALIASES = 128;

/// Sets or clears bits in the named component, or with an empty name in all, present and future.
/// Returns whether any component matched.
bool changeComponentMasks(std::string_view component, uint32_t mask, bool set);

/// Reports which limit to raise, and to what, after `refusals` entries found no room in its table.
void reportTableLimit(const char* limitName, size_t limit, unsigned refusals);

}  // namespace orbel
