#include "types/system/kernel_threads.h"

#include <cstdio>

pthread_t ZEMcreateThread(void* (*routine)(void*), void* argument) {
  const ZEMhandledSignalsBlocked blocked;
  pthread_t thread;
  const int code = pthread_create(&thread, nullptr, routine, argument);
  if (code == 0) return thread;
  std::fprintf(stderr, "Failed to create pthread, rc=%d\n", code);
  return 0;
}

int ZEMjoinThread(pthread_t thread, void** exitValue) {
  const int code = pthread_join(thread, exitValue);
  if (code == 0) return 0;
  std::fprintf(stderr, "Failed to join pthread, rc=%d\n", code);
  return -1;
}
