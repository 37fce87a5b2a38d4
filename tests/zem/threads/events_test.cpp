#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "types/system/run_control.h"
#include "utils/base/unique_fd.h"
#include "zem/threads/ZEMioEvent.h"
#include "zem/threads/time_events.h"

namespace {

using orbel::UniqueFd;
using testing::ElementsAre;

/// The `when` of each event delivered.
std::vector<uint64_t> deliveries;

bool record(ZEMevent* event, void*) {
  deliveries.push_back(event->when);
  return false;
}

struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    reader.reset(ends[0]);
    writer.reset(ends[1]);
  }
  void fill() const { EXPECT_EQ(write(writer.get(), "x", 1), 1); }

  UniqueFd reader;
  UniqueFd writer;
};

ZEMioEvent* watch(int descriptor, ZEMioMode mode = ZEMioMode::Read, ZEMevent::Handler handler = record) {
  return new ZEMioEvent(1, mode, descriptor, handler, nullptr, nullptr);
}

TEST(TimeEvents, ComeOutWhenDueEarliestFirst) {
  EXPECT_EQ(postTimeEvents(100), 0U);
  EXPECT_EQ(secondsToNextTimeEvent(100), -1);
  for (uint64_t due : {108, 105, 104, 200}) postTimeEvent(new ZEMevent(due, record));
  EXPECT_EQ(postTimeEvents(99), 10U);
  EXPECT_EQ(secondsToNextTimeEvent(105), 0);
  EXPECT_EQ(postTimeEvents(105), 7U);
  EXPECT_THAT(deliveries, ElementsAre(104, 105));

  ZEMioEvent misplaced(1, ZEMioMode::Event, 0, record, nullptr, nullptr);
  postTimeEvent(&misplaced);
  EXPECT_EQ(removeTimeEvents(ZEMevent::Type::IO), 0U);
  EXPECT_EQ(removeTimeEvents(ZEMevent::Type::Time), 2U);
}

TEST(IOWait, DeliversEachReadyRegistrationOnceOldestFirst) {
  Pipe filled, silent, hungUp, closed;
  filled.fill();
  hungUp.writer.reset();
  const int closedNumber = closed.reader.get();
  closed.reader.reset();
  watch(silent.writer.get(), ZEMioMode::Write);
  for (int descriptor : {hungUp.reader.get(), silent.reader.get(), closedNumber, filled.reader.get()}) {
    watch(descriptor);
  }
  watch(filled.reader.get(), ZEMioMode::Event);

  EXPECT_EQ(ZEMwaitForIO(kWaitForever), 4);
  EXPECT_THAT(deliveries,
              ElementsAre(silent.writer.get(), hungUp.reader.get(), closedNumber, filled.reader.get()));
  EXPECT_EQ(ZEMwaitForIO(0), 0);
  EXPECT_EQ(ZEMremoveSelectEvent(silent.reader.get(), ZEMioMode::Write), 0);
  EXPECT_EQ(ZEMremoveSelectEvent(silent.reader.get(), ZEMioMode::Read), 1);
  EXPECT_EQ(ZEMremoveSelectEvent(filled.reader.get(), ZEMioMode::Event), 1);
  EXPECT_EQ(ZEMwaitForIO(kWaitForever), -1);
}

TEST(IOWait, TakesDescriptorsOfAnyNumber) {
  constexpr int kHigh = 2500;
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  const Pipe pipe;
  const UniqueFd high(fcntl(pipe.reader.get(), F_DUPFD, kHigh));
  if (!high) GTEST_SKIP() << "the process may not have that many descriptors";
  watch(high.get());
  pipe.fill();
  EXPECT_EQ(ZEMwaitForIO(kWaitForever), 1);
  EXPECT_THAT(deliveries, ElementsAre(kHigh));
}

TEST(IOWait, AHandlerMayChangeTheTable) {
  static ZEMioEvent* doomed;
  const Pipe pipe;
  pipe.fill();
  const std::unique_ptr<ZEMioEvent> kept(
      watch(pipe.reader.get(), ZEMioMode::Read, [](ZEMevent* event, void*) {
        delete doomed;
        watch(event->when);
        return true;
      }));
  doomed = watch(pipe.writer.get(), ZEMioMode::Write);

  EXPECT_EQ(ZEMwaitForIO(kWaitForever), 1);
  EXPECT_TRUE(kept->delivered);
  EXPECT_THAT(deliveries, ElementsAre());
  EXPECT_EQ(ZEMwaitForIO(kWaitForever), 1);
  EXPECT_THAT(deliveries, ElementsAre(pipe.reader.get()));
  EXPECT_EQ(ZEMwaitForIO(kWaitForever), -1);
}

TEST(IOWait, DoesNotBlockOnceAStopIsRequested) {
  const Pipe pipe;
  const std::unique_ptr<ZEMioEvent> waiting(watch(pipe.reader.get()));
  stopFlag.set(ZEM_STOP_REQUESTED);
  EXPECT_EQ(ZEMwaitForIO(kWaitForever), 0);
}

}  // namespace
