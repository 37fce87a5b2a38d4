#pragma once

// The signals whose default action ends a process, for the programs that remove their temporary files
// before such a signal ends them. Header only, so that a program that links none of the libraries can use
// it. SIGKILL and SIGSTOP cannot be caught, and SIGXFSZ is left out: the writers ignore it, so that a
// write past the file size limit fails and is reported.

#include <signal.h>

#include <cerrno>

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

/// Holds the signals that end the program off while it lives, so that no handler runs between steps that
/// go together, such as creating a file and noting it. errno comes through as the steps left it.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    const sigset_t stops = endingSignalSet();
    sigprocmask(SIG_BLOCK, &stops, &before_);
  }
  ~EndingSignalsHeld() {
    const int reason = errno;
    sigprocmask(SIG_SETMASK, &before_, nullptr);
    errno = reason;
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  /// The mask from before, for a child that must not inherit the held one.
  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_;
};

}  // namespace orbel
