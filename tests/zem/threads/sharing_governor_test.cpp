#include <gtest/gtest.h>

#include "zem/threads/SharingGovernor.h"

namespace orbel {
namespace {

/// The part of a long load that runs shared, given the ticks that a slice takes either way.
double partShared(SharingGovernor& governor, uint64_t sharedTicks, uint64_t loneTicks) {
  constexpr uint64_t kSlicesPerPass = 32;
  constexpr int kPasses = 200000;
  int shared = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    shared += governor.sharing();
    governor.record(kSlicesPerPass, kSlicesPerPass * (governor.sharing() ? sharedTicks : loneTicks));
  }
  return static_cast<double>(shared) / kPasses;
}

TEST(SharingGovernor, SettlesOnTheFasterWayAndFollowsAChangeOfLoad) {
  SharingGovernor governor;
  EXPECT_LT(partShared(governor, 4000, 800), 0.05);
  // A verdict stands for a while, so the first part of a new load may still run the old way.
  EXPECT_GT(partShared(governor, 200, 800), 0.75);
  EXPECT_LT(partShared(governor, 4000, 800), 0.25);
  EXPECT_GT(partShared(governor, 1000000, 4000000), 0.99);
}

TEST(SharingGovernor, NeverWithholdsLongSlices) {
  SharingGovernor governor;
  EXPECT_EQ(partShared(governor, SharingGovernor::kLongSliceTicks, 1), 1.0);
}

}  // namespace
}  // namespace orbel
