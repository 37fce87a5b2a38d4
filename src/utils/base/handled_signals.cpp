#include "utils/base/handled_signals.h"

#include <pthread.h>

#include <initializer_list>

ZEMhandledSignalsBlocked::ZEMhandledSignalsBlocked() {
  sigset_t handled;
  sigemptyset(&handled);
  for (const int number : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&handled, number);
  pthread_sigmask(SIG_BLOCK, &handled, &previous_);
}

ZEMhandledSignalsBlocked::~ZEMhandledSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
