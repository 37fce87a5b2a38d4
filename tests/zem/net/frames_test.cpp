#include <signal.h>

#include <future>
#include <vector>

#include "support/hex.h"
#include "support/stderr_of.h"
#include "zem/net/net_fixture.h"

namespace orbel::test {
namespace {

using ::testing::HasSubstr;

class Frames : public NetTest, public ::testing::WithParamInterface<FrameWait> {
 protected:
  Frames() {
    std::tie(near, far) = socketPair();
    debugFlag.set(ZEM_DEBUG_EVENTS);
  }

  std::string read() {
    const auto frame = readFrame(*near, GetParam(), nullptr);
    return frame ? std::string(frame->view()) : "none";
  }

  /// Returns once the reader has taken the bytes.
  void feed(std::string_view bytes) {
    put(*far, bytes);
    for (char byte; recv(near->descriptorNumber, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;)
      std::this_thread::yield();
  }

  Descriptor near;
  Descriptor far;
};

TEST_P(Frames, LengthThenBody) {
  ASSERT_TRUE(writeFrame(*near, "abc", nullptr) && writeFrame(*near, "", nullptr));
  const std::string wire = take(*far);
  EXPECT_EQ(toHex(wire), "0000000361626300000000");
  put(*far, wire);
  EXPECT_EQ(read(), "abc");
  EXPECT_EQ(read(), "") << "an empty frame does not wait for the next";
}

TEST_P(Frames, ClosedHeaderIsReported) {
  put(*far, "ab");
  far.reset();
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(read(), "none"); }),
              HasSubstr("could not read message len, amount=2\n"));
}

TEST_P(Frames, StopEndsOnlyTheWaitForAHeader) {
  auto reading = std::async(std::launch::async, [&] { return read(); });
  feed(fromHex("00000002"));
  stopFlag.set(ZEM_STOP_REQUESTED);
  const test::CounterRise waits("totalWaitForIOcalls");
  feed(fromHex("61"));
  EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  feed("b");
  EXPECT_EQ(reading.get(), "ab");
  EXPECT_LT(waits(), 10u) << "the reader must not spin";

  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(read(), "none"); }), HasSubstr("shutdown requested"));
  stopFlag.set(ZEM_RUNNING);
  EXPECT_EQ(ZEMwaitForIO(kWaitForever), -1) << "no registration is left";
  EXPECT_FALSE(static_cast<ZEMsocketDescriptor&>(*near).readSelected);
}

TEST_P(Frames, StopEndsTheWaitForTheRestOfAHeader) {
  struct sigaction interrupting {};
  interrupting.sa_handler = [](int) {};
  sigaction(SIGUSR1, &interrupting, nullptr);
  for (const char* part : {"00", "000000"}) {
    std::string frame;
    const std::string log = stderrOf([&] {
      std::atomic<bool> done = false;
      std::promise<pthread_t> started;
      const std::jthread reader([&] {
        started.set_value(pthread_self());
        frame = read();
        done = true;
      });
      const pthread_t thread = started.get_future().get();
      feed(fromHex(part));
      stopFlag.set(ZEM_STOP_REQUESTED);
      // As the stop signal of a program would, this interrupts the wait.
      while (!done) {
        pthread_kill(thread, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    stopFlag.set(ZEM_RUNNING);
    EXPECT_EQ(frame, "none") << part;
    EXPECT_THAT(log, HasSubstr("shutdown requested"));
    EXPECT_FALSE(static_cast<ZEMsocketDescriptor&>(*near).readSelected);
  }
}

TEST_P(Frames, LongFramesSurviveSignals) {
  debugFlag.set(0);
  struct sigaction interrupting {};
  interrupting.sa_handler = [](int) {};
  sigaction(SIGUSR1, &interrupting, nullptr);

  std::string body(17 << 20, 'x');
  for (size_t i = 0; i < body.size(); i += 1000) body[i] = static_cast<char>(i / 1000);
  std::atomic<bool> done = false;
  std::jthread writer([&] { EXPECT_TRUE(writeFrame(*far, body, nullptr)); });
  const auto interrupt = [&](pthread_t thread) {
    pthread_kill(thread, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  };
  for (int i = 0; i < 100; ++i) interrupt(writer.native_handle());
  const std::jthread nuisance([&, reader = pthread_self()] {
    while (!done) interrupt(reader);
  });
  EXPECT_TRUE(read() == body);
  done = true;
}

TEST_P(Frames, LimitsEndTheReadWithTheirErrors) {
  debugFlag.set(0);
  const auto readWithin = [&](const FrameLimits& limits) {
    int32_t error = 0;
    const auto frame = readFrame(*near, GetParam(), &error, limits);
    return std::pair(frame ? std::string(frame->view()) : "none", error);
  };
  using Outcome = std::pair<std::string, int32_t>;
  const auto soon = [] {
    FrameLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    return limits;
  };
  put(*far, fromHex("00000005") + "abcde");
  EXPECT_EQ(readWithin(FrameLimits{.longest = 5, .deadline = {}}), Outcome("abcde", 0));
  const std::string atTheLimit(4096, 'x');
  put(*far, fromHex("00001000") + atTheLimit);
  EXPECT_EQ(readWithin(FrameLimits{.longest = 4096, .deadline = {}}), Outcome(atTheLimit, 0));
  // Refused on the header alone, which claims more than any body that follows.
  for (const char* header : {"00001001", "ffffffff"}) {
    put(*far, fromHex(header) + atTheLimit + "x");
    EXPECT_EQ(readWithin(FrameLimits{.longest = 4096, .deadline = {}}), Outcome("none", EMSGSIZE)) << header;
    std::tie(near, far) = socketPair();
  }

  EXPECT_EQ(readWithin(soon()), Outcome("none", ETIMEDOUT));
  put(*far, fromHex("0000000a") + "abc");
  EXPECT_EQ(readWithin(soon()), Outcome("none", ETIMEDOUT))
      << "the deadline holds in the middle of a body too";
}

INSTANTIATE_TEST_SUITE_P(BothWaits, Frames, ::testing::Values(FrameWait::SelectTable, FrameWait::Alone));

using FrameWriting = NetTest;

TEST_F(FrameWriting, APeerThatLeavesMidFrameFailsTheWrite) {
  const Descriptor listener = open("tcp:127.0.0.1:0,l");
  // Non-blocking, so that the writer also meets a full buffer and waits for room.
  const Descriptor writer = open(addressOf(*listener) + ",c");
  Descriptor reader = acceptFrom(*listener);
  const std::string body(16 << 20, 'x');
  auto writing = std::async(std::launch::async, [&] {
    int32_t error = 0;
    return writeFrame(*writer, body, &error) ? 0 : error;
  });
  std::string begun;
  while (begun.size() < (1 << 20)) begun += take(*reader, 1 << 16);
  EXPECT_EQ(begun.substr(0, 5), std::string("\1\0\0\0x", 5));
  // Unread bytes make the close a reset.
  reader.reset();
  const int32_t error = writing.get();
  EXPECT_TRUE(error == ECONNRESET || error == EPIPE) << error;
}

TEST_F(FrameWriting, FramesAroundTheSocketBufferKeepTheirBytes) {
  const Descriptor listener = open("tcp:127.0.0.1:0,l");
  const Descriptor writer = open(addressOf(*listener) + ",c");
  const Descriptor reader = acceptFrom(*listener);
  // Each side of a multiple of the buffer, for the header and the body split across writes.
  const std::vector<size_t> sizes = {16379, 16380, 16381, 16383, 16384, 16385, 32764, 32768, 5 << 20};
  std::string expected;
  for (const size_t size : sizes) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 13 + i / 251 + size);
    for (const int shift : {24, 16, 8, 0}) expected += static_cast<char>(size >> shift);
    expected += body;
  }
  auto writing = std::async(std::launch::async, [&] {
    size_t start = 0;
    for (const size_t size : sizes) {
      start += sizeof(uint32_t);
      if (!writeFrame(*writer, std::string_view(expected).substr(start, size), nullptr)) return false;
      start += size;
    }
    return true;
  });
  // Reads of an odd size leave the writer a full buffer to wait on, and partial writes to resume.
  std::string wire;
  for (std::string bytes; wire.size() < expected.size(); wire += bytes) {
    bytes = take(*reader, 3001);
    if (bytes.empty()) break;
  }
  EXPECT_TRUE(writing.get());
  EXPECT_EQ(wire.size(), expected.size());
  EXPECT_TRUE(wire == expected) << "the bytes differ";
}

}  // namespace
}  // namespace orbel::test
