#pragma once

// The signals whose default action ends a process, for the programs that remove their temporary files
// before such a signal ends them. Header only, so that a program that links none of the libraries can use
// it. SIGKILL and SIGSTOP cannot be caught, and SIGXFSZ is left out: the writers ignore it, so that a
// write past the file size limit fails and is reported.

#include <signal.h>

namespace orbel {

inline constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

/// Calls `visit` with each signal that ends a process by default, the real-time signals among them.
template <typename Visit>
void forEachEndingSignal(Visit visit) {
  for (const int signalNumber : kEndingSignals) visit(signalNumber);
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) visit(signalNumber);
#endif
}

/// The set of those signals, to hold them off while a file is created and noted.
inline sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  forEachEndingSignal([&set](int signalNumber) { sigaddset(&set, signalNumber); });
  return set;
}

}  // namespace orbel
