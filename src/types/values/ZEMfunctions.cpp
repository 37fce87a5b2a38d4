#include "types/values/ZEMfunctions.h"

#include <chrono>
#include <cstdio>

#include "types/values/ZEMprocessIdentity.h"
#include "utils/time/clock.h"

uint32_t ZEMhash(const void* bytes, uint32_t length) {
  uint32_t slow = 0;
  uint32_t fast = 2;
  for (const unsigned char byte : std::string_view(static_cast<const char*>(bytes), length)) {
    slow = 2 * slow + byte;
    fast = 8 * fast + byte;
  }
  if (slow + fast != 0) return slow + fast;
  std::fputs("ZEMhash VALUE WAS ZERO!!!!!!!!\n", stderr);
  return 1;
}

int64_t currentMilliseconds() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

int64_t millisecondsSinceStart() {
  const auto start = static_cast<int64_t>(processIdentity().bootMilliseconds);
  return currentMilliseconds() - start;
}

int64_t ticksSinceStart() {
  const uint64_t start = processIdentity().bootTicks;
  return static_cast<int64_t>(readTicks() - start);
}
