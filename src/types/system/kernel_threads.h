#pragma once

// Threads that the runtime creates never take the handled signals.

#include <pthread.h>

#include "utils/base/handled_signals.h"

/// Starts a joinable thread with the four handled signals blocked. A refusal is reported on
/// standard error and gives 0.
[[nodiscard]] pthread_t ZEMcreateThread(void* (*routine)(void*), void* argument);

/// Gives 0, or -1 after a report on standard error.
int ZEMjoinThread(pthread_t thread, void** exitValue = nullptr);
