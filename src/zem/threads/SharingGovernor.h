#pragma once

#include <cstdint>

namespace orbel {

/// Finds out by trial whether the kernel workers help. Threads that do little but send to one another on
/// different kernel threads meet at the queue's levels and at the counts of the values they share, and may
/// run faster on one alone.
///
/// It only steps in under a sustained load of short slices, and compares the two ways again now and then.
class SharingGovernor {
 public:
  /// The slices that make one trial.
  static constexpr uint64_t kTrialSlices = 16384;

  /// Slices that take this many ticks, with all kernel threads at work, are always shared.
  static constexpr uint64_t kLongSliceTicks = 20000;

  /// The trials for which a verdict stands.
  static constexpr uint32_t kVerdictTrials = 64;

  bool sharing() const { return sharing_; }

  /// Takes note of a stretch of time and of the slices that all kernel threads ran in it.
  void record(uint64_t slices, uint64_t ticks);

  /// The load has let up, and the next one may be of another kind.
  void reset() { *this = SharingGovernor(); }

 private:
  void concludeSharedTrial();
  void beginTrial(bool sharing);

  bool sharing_ = true;
  uint64_t slices_ = 0;
  uint64_t ticks_ = 0;
  uint64_t sharedTrialTicks_ = 0;  ///< what the latest shared trial took
  uint32_t trialsLeft_ = 0;        ///< until the other way is tried
};

}  // namespace orbel
