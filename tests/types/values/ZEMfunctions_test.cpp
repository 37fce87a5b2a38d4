#include "types/values/ZEMfunctions.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <ctime>

#include "types/values/ZEMoidFormRecord.h"

namespace {

TEST(Clocks, CountFromTheEpochAndFromTheStartOfTheProcess) {
  constexpr int64_t kSlackMilliseconds = 300'000;
  EXPECT_NEAR(currentMilliseconds(), std::time(nullptr) * 1000, kSlackMilliseconds);
  EXPECT_THAT(millisecondsSinceStart(), testing::AllOf(testing::Ge(0), testing::Lt(kSlackMilliseconds)));
  EXPECT_GT(ticksSinceStart(), 0);
}

TEST(OidFormRecord, EndsInTheOriginOfThisProcess) {
  const ZEMassoc attributes;
  const ZEMoidFormRecord record(7, 1, 42, &attributes);
  const ZEMprocessIdentity& identity = processIdentity();
  EXPECT_THAT(record.words, testing::ElementsAre(7, 1, 42, identity.startMilliseconds, getpid(),
                                                 ZEMhash(identity.hostName)));
  EXPECT_TRUE(record.attributes.sharesStorageWith(attributes));
}

}  // namespace
