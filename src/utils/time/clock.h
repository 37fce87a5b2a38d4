#pragma once

// The one replaceable clock behind every time stamp. By default it extrapolates the real-time clock
// with the processor's counter and reads the real clock again once per reference interval, so it can
// step in either direction: never assume that it is monotonic.

#include <cstdint>
#include <ctime>

inline constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;

constexpr timespec toTimespec(uint64_t nanoseconds) {
  return {static_cast<time_t>(nanoseconds / kNanosecondsPerSecond),
          static_cast<long>(nanoseconds % kNanosecondsPerSecond)};
}

/// The processor's time-stamp counter, or nanoseconds where there is none.
inline uint64_t readTicks() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_ia32_rdtsc();
#else
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
#endif
}

using TimeHook = int (*)(timespec* out, bool forceRealClock);

/// Asks the hook. With null the result goes to storage of the calling thread. Returns where it wrote.
timespec* getCurrentTime(timespec* out = nullptr, bool forceRealClock = false);

/// Returns the hook that it replaces.
TimeHook setTimeHook(TimeHook hook);

/// The default hook. It calibrates itself from its first two readings and never waits, so a signal
/// handler may call it. Returns the ticks since the reference reading, or 0 when it read the real clock.
uint32_t tickClock(timespec* out, bool forceRealClock);

/// Measures the counter over ten million yields, and returns its ticks per 100 nanoseconds.
uint64_t calibrateTicks(bool apply);

/// Fixes the rate, which ends self-calibration.
void setTicksPerNanosecond(double rate);

/// How long one reading of the real clock is extrapolated; one second at first.
void setReferenceInterval(uint64_t nanoseconds);

/// A simulated clock: a count of nanoseconds since the epoch that the caller advances and keeps alive.
/// `useTimeSource` also makes `readTimeSource` the hook.
void setTimeSource(const uint64_t* counter);
void useTimeSource(const uint64_t* counter);
int readTimeSource(timespec* out, bool forceRealClock = false);
