#include "utils/io/IO_Processor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/socket.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/stderr_of.h"
#include "utils/base/unique_fd.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

constexpr unsigned kReader = IO_Processor::kReader;
constexpr unsigned kProcessor = IO_Processor::kProcessor;
constexpr unsigned kDirect = IO_Processor::kDirect;

/// Records what the callback sees. The callback keeps a slot that says "keep".
class Processor : public testing::Test {
 protected:
  void start(unsigned bits, int descriptor = -1, unsigned flags = 0) {
    io.emplace(nullptr, ring, record, descriptor, bits, this, flags);
  }

  void finish(unsigned bits) {
    io->stopThreads(bits);
    io->waitForThreadExit(bits);
  }

  AllocationRecord* filled(std::string_view text) {
    AllocationRecord* slot = ring.allocate();
    ring.setUsedLength(slot, text.copy(ring.dataOf(slot).data(), text.size()));
    return slot;
  }

  static int record(AllocationRecord* slot, IO_Processor* io) {
    auto& test = *static_cast<Processor*>(io->context());
    test.seen.emplace_back(test.ring.dataOf(slot).data(), test.ring.usedLength(slot));
    return test.seen.back() == "keep" ? 7 : 0;
  }

  /// A datagram socket on the loopback address that is connected to itself.
  int openSocket() {
    socket_.reset(socket(AF_INET, SOCK_DGRAM, 0));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(socket_.get(), generic, length), 0);
    EXPECT_EQ(getsockname(socket_.get(), generic, &length), 0);
    EXPECT_EQ(connect(socket_.get(), generic, length), 0);
    return socket_.get();
  }

  std::vector<char> memory = std::vector<char>(CircularBufferManager::sizeFor(4, 256));
  CircularBufferManager ring{memory.data(), memory.size(), 256, "", "CIRCBFR"};
  std::vector<std::string> seen;
  sockaddr_in address{};
  orbel::UniqueFd socket_;
  std::optional<IO_Processor> io;
};

TEST_F(Processor, DirectModeCallsBackAtOnce) {
  start(kDirect);
  AllocationRecord* kept = filled("keep");
  EXPECT_EQ(io->submit(kept), 7);
  EXPECT_EQ(io->submit(filled("go")), 0);
  EXPECT_EQ(ring.firstActive(), kept);
  EXPECT_EQ(ring.next(kept), nullptr);
  EXPECT_EQ(io->statistics().bytesProcessed.get(), 6u);
}

TEST_F(Processor, HandsOverEachSlotOnceInRingOrderAfterItsOwnSubmit) {
  start(kProcessor);
  AllocationRecord* first = filled("keep");
  AllocationRecord* dropped = filled("never submitted");
  io->submit(filled("second"));
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(io->statistics().packetsProcessed.get(), 0u);

  io->submit(first);
  ring.release(dropped);
  io->drain();
  ring.release(first);
  io->statistics().packetsRead.set(1000);
  io->submit(filled("third"));
  finish(kProcessor);
  EXPECT_THAT(seen, ElementsAre("keep", "second", "third"));
}

TEST(ProcessorThreads, LeaveTheStopAndInspectionSignalsToTheMainThread) {
  static sigset_t seenMask;
  std::vector<char> memory(CircularBufferManager::sizeFor(4, 256));
  CircularBufferManager ring{memory.data(), memory.size(), 256, "", "CIRCBFR"};
  const auto recordMask = [](AllocationRecord*, IO_Processor*) {
    pthread_sigmask(SIG_SETMASK, nullptr, &seenMask);
    return 0;
  };
  IO_Processor io(nullptr, ring, recordMask, -1, kProcessor, nullptr, 0);
  AllocationRecord* slot = ring.allocate();
  ring.setUsedLength(slot, 1);
  io.submit(slot);
  io.drain();
  io.stopThreads(kProcessor);
  io.waitForThreadExit(kProcessor);
  for (const int number : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) EXPECT_EQ(sigismember(&seenMask, number), 1);
  sigset_t ownMask;
  pthread_sigmask(SIG_SETMASK, nullptr, &ownMask);
  EXPECT_EQ(sigismember(&ownMask, SIGTERM), 0);
}

TEST_F(Processor, OnlyTheLastRecordEndsTheThreadAndItCanBeRestarted) {
  start(kProcessor);
  io->submit(filled(""));
  // Submitted while still being filled, and then left empty.
  AllocationRecord* late = ring.allocate();
  io->submit(late);
  ring.setUsedLength(late, 0);
  io->submit(filled("more"));
  io->submitLast(filled("last"));
  io->waitForThreadExit(kProcessor);
  EXPECT_THAT(seen, ElementsAre("", "", "more", "last"));
  io->submit(filled("later"));
  EXPECT_EQ(io->startThreads(kProcessor), kProcessor);
  io->submit(filled(""));
  io->drain();
  EXPECT_EQ(io->activeModes(), kProcessor);
  finish(kProcessor);
  EXPECT_THAT(seen, ElementsAre("", "", "more", "last", "later", ""));
}

TEST_F(Processor, AThirdStopRequestAbandonsWhatIsQueued) {
  start(kProcessor);
  ring.allocate();
  io->submit(filled("held back"));
  io->stopThreads(kProcessor);
  io->stopThreads(kProcessor);
  finish(kProcessor);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Processor, ADatagramArrivesBehindItsPrefixAndASecondStopFreesTheReader) {
  const int descriptor = openSocket();
  const std::string datagram(100, 'd');
  ASSERT_EQ(send(descriptor, datagram.data(), datagram.size(), 0), 100);
  start(0, descriptor, IO_Processor::kKeepSource | IO_Processor::kKeepTime);
  io->statistics().readsBeforeBlock.set(3);
  io->startThreads(kReader | kProcessor);
  while (io->statistics().packetsProcessed.get() == 0 || (fcntl(descriptor, F_GETFL) & O_NONBLOCK))
    std::this_thread::yield();
  io->stopThreads(kReader);
  finish(kReader | kProcessor);

  ASSERT_EQ(seen.size(), 1u);
  const std::string& slot = seen[0];
  EXPECT_EQ(slot.substr(0, 4), std::string("\0\x40\0\x10", 4));
  int64_t seconds;
  std::memcpy(&seconds, &slot[16], sizeof seconds);
  EXPECT_NEAR(seconds, std::time(nullptr), 300);
  EXPECT_EQ(std::memcmp(&slot[32], &address, sizeof address), 0);
  EXPECT_EQ(slot.substr(64), datagram);
  EXPECT_EQ(io->statistics().bytesRead.get(), 164u);
}

TEST_F(Processor, ATimeoutEndsTheReader) {
  start(0, openSocket());
  io->statistics().maxReadTimeout.set(1);
  io->startThreads(kReader | kDirect);
  io->waitForThreadExit(kReader);
  EXPECT_EQ(ring.firstActive(), nullptr);
}

TEST_F(Processor, TenErrorsEndTheReader) {
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "IO_Processor::recvConsume read(-1) errno=9\n";
  EXPECT_EQ(orbel::test::stderrOf([this] {
              start(kReader | kDirect, -1, IO_Processor::kNotSocket);
              io->waitForThreadExit(kReader);
            }),
            expected + "IO_Processor:doConsumeLoop -- too many receive errors\n");
}

TEST_F(Processor, AWaitForWorkEndsAtItsDeadline) {
  start(0);
  const timespec past{1, 0};
  EXPECT_EQ(io->waitForWorkUntil(&past, false), 0u);
}

}  // namespace
