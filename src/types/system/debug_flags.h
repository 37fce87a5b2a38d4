#pragma once

#include "types/system/run_control.h"
#include "utils/base/compiler_hints.h"

/// The bits of debugFlag.
enum ZEMdebugCategory : unsigned {
  ZEM_DEBUG_METHODS = 0x2,
  ZEM_DEBUG_CREATES = 0x4,
  ZEM_DEBUG_DELETES = 0x8,
  ZEM_DEBUG_THREADS = 0x10,
  ZEM_DEBUG_ARGS = 0x20,
  ZEM_DEBUG_EVENTS = 0x40,
  ZEM_DEBUG_EXCEPTIONS = 0x80,
  ZEM_DEBUG_BLOCKED = 0x100,
  ZEM_DEBUG_INTERPRETER = 0x400,
  ZEM_DEBUG_SOCKETS = 0x800,  ///< has no name of its own; "everything" includes it
  ZEM_DEBUG_COUNTERS = 0x1000,
  ZEM_DEBUG_LOG1 = 0x200000,
  ZEM_DEBUG_LOG2 = 0x400000,
  ZEM_DEBUG_LOG3 = 0x800000,
  ZEM_DEBUG_EVERYTHING = 0xFFFFFFFF,
};

/// Whether any of these categories is on.
inline bool ZEMdebugging(unsigned categories) { return ORBEL_UNLIKELY(debugFlag.get() & categories); }

/// Switches a category by its name, such as "methods". Gives 0, or -1 for an unknown name.
int ZEMsetDebugFlag(const char* name, bool on);

/// The debug start-up of a program: switches "exceptions" on, installs the handlers of signals.h and
/// applies a list of category names, in which "-d" and "+d" choose between off and on. A null list
/// means that of the environment variable ZEM_DEBUG_FLAGS.
void ZEMinitDebugInfo(const char* flagText = nullptr);
