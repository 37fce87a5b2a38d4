#pragma once

// The handlers may interrupt any code, so they take no lock, allocate nothing and preserve errno.
// They do not restart system calls: a wait of the main thread fails with EINTR.

#include <signal.h>

using ZEMsignalHandler = void (*)(int number, siginfo_t* information, void* context);

/// Ignores SIGPIPE and installs the three handlers below. Part of ZEMinitDebugInfo.
void ZEMinstallSignalHandlers();

/// Installs a handler with an empty mask and without SA_RESTART.
void ZEMhandleSignal(int number, ZEMsignalHandler handler);

/// Safe in a handler.
void ZEMrestoreDefaultAction(int number);

/// SIGTERM and SIGINT: sets stopReason and stopFlag, and calls the stop hook. A second signal of the
/// same kind ends the process.
void ZEMonStopSignal(int number, siginfo_t* information, void* context);

/// SIGUSR1: exchanges debugFlag with a saved word, which starts with every category on.
void ZEMonDebugToggleSignal(int number, siginfo_t* information, void* context);

/// SIGUSR2: dumps the profile counters on standard error.
void ZEMonUser2Signal(int number, siginfo_t* information, void* context);

/// The stop handler calls the hook after it has set stopFlag, so that a main loop which is about to
/// wait can wake itself. The hook must be safe in a signal handler; null removes it.
void ZEMsetStopHook(void (*hook)());
