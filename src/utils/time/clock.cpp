#include "utils/time/clock.h"

#include <sched.h>

#include <atomic>
#include <optional>

namespace {

constexpr double kDefaultTicksPerNanosecond = 2.5;
constexpr int kCalibrationYields = 10'000'000;
constexpr double kReportedNanoseconds = 100;
constexpr int kTimeSourceResult = 2;

/// The real clock, and the counter right after it. Zero nanoseconds stand for no reading.
struct Reading {
  static Reading take() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t ticks = readTicks();
    return {static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec),
            ticks};
  }

  /// Ticks per nanosecond; none unless both clocks have advanced.
  std::optional<double> rateSince(const Reading& start) const {
    if (start.nanoseconds == 0 || nanoseconds <= start.nanoseconds || ticks <= start.ticks)
      return std::nullopt;
    return static_cast<double>(ticks - start.ticks) / static_cast<double>(nanoseconds - start.nanoseconds);
  }

  uint64_t nanoseconds = 0;
  uint64_t ticks = 0;
};

/// The reference reading is guarded by a sequence lock that nobody waits for: a thread that meets a
/// writer uses the real clock instead.
class TickClock {
 public:
  uint32_t read(timespec* out, bool forceRealClock) {
    if (!forceRealClock && calibrated_) {
      const Reading reference = loadReference();
      const uint64_t elapsed = readTicks() - reference.ticks;
      if (reference.nanoseconds != 0 && elapsed < intervalTicks_) {
        const auto offset = static_cast<uint64_t>(static_cast<double>(elapsed) * nanosecondsPerTick_);
        *out = toTimespec(reference.nanoseconds + offset);
        return static_cast<uint32_t>(elapsed);
      }
    }
    const Reading now = Reading::take();
    rebase(now);
    *out = toTimespec(now.nanoseconds);
    return 0;
  }

  void rebase(const Reading& now) {
    uint64_t version = version_;
    if (version % 2 != 0 || !version_.compare_exchange_strong(version, version + 1)) return;
    referenceNanoseconds_ = now.nanoseconds;
    referenceTicks_ = now.ticks;
    if (!calibrated_) {
      if (const auto rate = now.rateSince(calibrationStart_)) setRate(*rate);
      calibrationStart_ = now;
    }
    version_ = version + 2;
  }

  double rate() const { return ticksPerNanosecond_; }

  void setRate(double rate) {
    ticksPerNanosecond_ = rate;
    nanosecondsPerTick_ = 1 / rate;
    setInterval(interval_);
    calibrated_ = true;
  }

  void setInterval(uint64_t nanoseconds) {
    constexpr double kMostTicks = 0x1p63;
    const double ticks = static_cast<double>(nanoseconds) * ticksPerNanosecond_;
    interval_ = nanoseconds;
    intervalTicks_ = ticks > 0 ? static_cast<uint64_t>(ticks < kMostTicks ? ticks : kMostTicks) : 0;
  }

 private:
  Reading loadReference() const {
    const uint64_t version = version_;
    const Reading reference{referenceNanoseconds_, referenceTicks_};
    return version % 2 == 0 && version == version_ ? reference : Reading{};
  }

  std::atomic<uint64_t> version_ = 0;  // Odd while the reference is being replaced.
  std::atomic<uint64_t> referenceNanoseconds_ = 0;
  std::atomic<uint64_t> referenceTicks_ = 0;
  std::atomic<double> ticksPerNanosecond_ = kDefaultTicksPerNanosecond;
  std::atomic<double> nanosecondsPerTick_ = 1 / kDefaultTicksPerNanosecond;
  std::atomic<uint64_t> interval_ = kNanosecondsPerSecond;
  std::atomic<uint64_t> intervalTicks_ = 0;
  std::atomic<bool> calibrated_ = false;
  Reading calibrationStart_;  // Belongs to the thread that replaces the reference.
};

constinit TickClock processClock;

int defaultHook(timespec* out, bool forceRealClock) {
  return static_cast<int>(tickClock(out, forceRealClock));
}

constinit std::atomic<TimeHook> timeHook = defaultHook;
constinit std::atomic<const uint64_t*> timeSource = nullptr;

}  // namespace

timespec* getCurrentTime(timespec* out, bool forceRealClock) {
  thread_local timespec latest;
  if (out == nullptr) out = &latest;
  timeHook.load()(out, forceRealClock);
  return out;
}

TimeHook setTimeHook(TimeHook hook) { return timeHook.exchange(hook); }

uint32_t tickClock(timespec* out, bool forceRealClock) { return processClock.read(out, forceRealClock); }

uint64_t calibrateTicks(bool apply) {
  const Reading start = Reading::take();
  for (int i = 0; i < kCalibrationYields; ++i) sched_yield();
  const Reading end = Reading::take();
  processClock.rebase(end);
  const double rate = end.rateSince(start).value_or(processClock.rate());
  if (apply) processClock.setRate(rate);
  return static_cast<uint64_t>(rate * kReportedNanoseconds);
}

void setTicksPerNanosecond(double rate) { processClock.setRate(rate); }

void setReferenceInterval(uint64_t nanoseconds) { processClock.setInterval(nanoseconds); }

void setTimeSource(const uint64_t* counter) { timeSource = counter; }

void useTimeSource(const uint64_t* counter) {
  setTimeSource(counter);
  setTimeHook(readTimeSource);
}

int readTimeSource(timespec* out, bool /*forceRealClock*/) {
  const uint64_t* counter = timeSource;
  *out = toTimespec(counter != nullptr ? __atomic_load_n(counter, __ATOMIC_RELAXED) : 0);
  return kTimeSourceResult;
}
