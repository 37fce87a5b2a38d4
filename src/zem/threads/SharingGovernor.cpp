#include "zem/threads/SharingGovernor.h"

namespace orbel {

void SharingGovernor::record(uint64_t slices, uint64_t ticks) {
  slices_ += slices;
  ticks_ += ticks;
  if (sharing_) {
    if (slices_ >= kTrialSlices) concludeSharedTrial();
  } else if (ticks_ > sharedTrialTicks_) {
    // Working alone has lost. If that is news, the load has changed and deserves a fresh comparison.
    trialsLeft_ = trialsLeft_ == kVerdictTrials ? kVerdictTrials : 0;
    beginTrial(true);
  } else if (slices_ >= kTrialSlices) {
    beginTrial(--trialsLeft_ == 0);
  }
}

void SharingGovernor::concludeSharedTrial() {
  const uint64_t ticksPerSlice = ticks_ / slices_;
  sharedTrialTicks_ = ticksPerSlice * kTrialSlices;
  if (trialsLeft_ != 0) --trialsLeft_;
  const bool tryAlone = trialsLeft_ == 0 && ticksPerSlice < kLongSliceTicks;
  if (tryAlone) trialsLeft_ = kVerdictTrials;
  beginTrial(!tryAlone);
}

void SharingGovernor::beginTrial(bool sharing) {
  sharing_ = sharing;
  slices_ = 0;
  ticks_ = 0;
}

}  // namespace orbel
