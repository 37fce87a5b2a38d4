#include <fcntl.h>

#include <thread>

#include "support/hex.h"
#include "support/stderr_of.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/net/SocketAddress.h"
#include "zem/net/address_builtins.h"
#include "zem/net/net_fixture.h"

namespace orbel::test {
namespace {

using ::testing::HasSubstr;
using Sockets = NetTest;

int option(const ZEMioDescriptor& socket, int name, int level = SOL_SOCKET) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(socket.descriptorNumber, level, name, &value, &length);
  return value;
}

bool isNonBlocking(const ZEMioDescriptor& socket) {
  return (fcntl(socket.descriptorNumber, F_GETFL) & O_NONBLOCK) != 0;
}

iovec part(std::string_view text) { return {const_cast<char*>(text.data()), text.size()}; }

bool keep(ZEMevent*, void*) { return true; }

TEST_F(Sockets, StreamsOfEveryFamily) {
  for (const std::string& url :
       {std::string("tcp://127.0.0.1:0"), "unix:" + directory + "/s", {"tcp6:[::1]:0"}}) {
    SCOPED_TRACE(url);
    const Descriptor listener = open(url + ",l");
    if (listener == nullptr && url.starts_with("tcp6")) GTEST_SKIP() << "no IPv6 loopback";
    int32_t error = 99;
    EXPECT_EQ(listener->accept(&error), nullptr);
    EXPECT_EQ(error, EAGAIN);

    const Descriptor client = open(addressOf(*listener) + ",cb", &error);
    EXPECT_EQ(error, EAGAIN) << "a success leaves the error alone";
    const Descriptor server = acceptFrom(*listener);
    EXPECT_EQ(client->getPeerName(), listener->getSocketName());
    EXPECT_EQ(server->getPeerName(), client->getSocketName());
    EXPECT_FALSE(isNonBlocking(*client));
    EXPECT_TRUE(isNonBlocking(*server));
    EXPECT_EQ(option(*server, SO_KEEPALIVE), 1);
    for (const Descriptor* end : {&client, &server}) {
      EXPECT_EQ(option(**end, SO_RCVBUF), 2 * 16384);
      EXPECT_EQ(fcntl((*end)->descriptorNumber, F_GETFD), 0) << "children inherit sockets";
    }
    put(*client, "hello");
    EXPECT_EQ(take(*server), "hello");
  }
}

TEST_F(Sockets, DatagramsOfEveryFamily) {
  const std::pair<std::string, std::string> cases[] = {
      {"udp:127.0.0.1:0", "udp:127.0.0.1:0,l"},
      {"unixdatagram:" + directory + "/a", "unixdatagram:" + directory + "/b"},
      {"udp6:[::1]:0", "udp6:[::1]:0"}};
  for (const auto& [fromUrl, toUrl] : cases) {
    const Descriptor from = open(fromUrl);
    if (from == nullptr && fromUrl.starts_with("udp6")) GTEST_SKIP() << "no IPv6 loopback";
    const Descriptor to = open(toUrl);
    EXPECT_EQ(option(*from, SO_BROADCAST), 1);
    uint64_t count = 99;
    int32_t error = 0;
    EXPECT_FALSE(from->sendTo("abc", 3, &count, ZEMstring("nowhere"), &error));
    EXPECT_EQ(error, -1);
    EXPECT_EQ(count, 99u);
    ASSERT_TRUE(from->sendTo("abc", 3, nullptr, *to->getSocketName(), nullptr));
    char buffer[8];
    ZEMstring sender;
    ASSERT_TRUE(to->receiveFrom(buffer, sizeof buffer, &count, &sender, &error));
    EXPECT_EQ(std::string(buffer, count), "abc");
    EXPECT_EQ(sender, from->getSocketName());
  }
}

TEST_F(Sockets, MulticastBindsTheWildcard) {
  const Descriptor member = open("udp:239.1.2.3:0,m");
  EXPECT_THAT(addressOf(*member), ::testing::StartsWith("udp4:0.0.0.0:"));
  EXPECT_EQ(option(*member, IP_MULTICAST_TTL, IPPROTO_IP), 3);
  const std::string ipv6Output = stderrOf([] {
    const Descriptor ipv6Member = open("udp6:[ff02::1:3]:0,m");
    if (ipv6Member) {
      EXPECT_THAT(addressOf(*ipv6Member), ::testing::StartsWith("udp6:[::]:"));
    }
  });
  EXPECT_THAT(ipv6Output, ::testing::Not(HasSubstr("bind")));
  EXPECT_THAT(stderrOf([] { EXPECT_NE(open("udp:127.0.0.1:0,m"), nullptr); }),
              ::testing::AllOf(HasSubstr("join rc="), HasSubstr("join multicast group: ")));
}

TEST_F(Sockets, RawProtocolIsThePort) {
  Descriptor raw;
  const std::string output = stderrOf([&] { raw = open("raw:127.0.0.1:1"); });
  if (raw != nullptr) {
    EXPECT_EQ(option(*raw, SO_PROTOCOL), IPPROTO_ICMP);
  } else {
    EXPECT_THAT(output, HasSubstr("sockaddr=ipv4://127.0.0.1:1 openMode=2048 selectedProtocol=1\n"));
  }
}

TEST_F(Sockets, FailedOpenings) {
  const Descriptor occupant = open("tcp:127.0.0.1:0,l");
  const std::tuple<std::string, int, std::string> cases[] = {
      {"tcp:", -1, "No scheme: tcp:\n"},
      {"unix:/" + std::string(110, 'x') + ",l", -1, ""},
      {addressOf(*occupant) + ",l", EADDRINUSE, "bind rc=" + std::to_string(EADDRINUSE) + "\nbind: "},
      {"unixdatagram:" + directory + "/missing/s", ENOENT, "bind: "}};
  for (const auto& c : cases) {
    int32_t error = 0;
    EXPECT_THAT(stderrOf([&] { EXPECT_EQ(open(std::get<0>(c), &error), nullptr); }),
                HasSubstr(std::get<2>(c)));
    EXPECT_EQ(error, std::get<1>(c));
  }
}

TEST_F(Sockets, FailedConnectIsPending) {
  const Descriptor client = open("unix:" + directory + "/nobody,cb");
  EXPECT_EQ(client->getPendingError(), ENOENT);
  EXPECT_EQ(client->getPendingError(), 0);
  EXPECT_FALSE(client->getPeerName());
}

TEST_F(Sockets, NewestSchemeWins) {
  ZEMregisterScheme("tcp:own", [](const ZEMstring& url, int32_t* error) {
    *error = url.length();
    return Descriptor();
  });
  int32_t error = 0;
  open("tcp:own!", &error);
  EXPECT_EQ(error, 8);
}

TEST_F(Sockets, OnlyTheBinderRemovesThePath) {
  const std::string path = directory + "/s";
  Descriptor listener = open("unix:" + path + ",l");
  open("unix:" + path + ",cb");
  EXPECT_EQ(acceptFrom(*listener)->getPeerName(), ZEMstring("unix:"));
  EXPECT_EQ(open("unix:" + path + ",l"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(path));
  listener.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Sockets, ClosesByDirection) {
  const auto [near, far] = socketPair();
  near->close(ZEM_DIRECTION_WRITE);
  EXPECT_EQ(take(*far), "");
  put(*far, "still");
  EXPECT_EQ(take(*near), "still");
  EXPECT_TRUE(near->isOpen());

  near->close(ZEM_DIRECTION_READ);
  EXPECT_FALSE(near->isOpen());
  EXPECT_EQ(near->descriptorNumber, -1);
  EXPECT_EQ(near->getPendingError(), -1);
  EXPECT_EQ(near->selectForRead(keep, nullptr), nullptr);
  int32_t error = 0;
  EXPECT_FALSE(far->write("x", 1, nullptr, &error));
  EXPECT_EQ(error, EPIPE);
}

TEST_F(Sockets, RacingClosesReleaseTheNumberOnce) {
  for (int round = 0; round < 100; ++round) {
    const Descriptor socket = open("tcp:127.0.0.1:0");
    UniqueFd successor;
    {
      const std::jthread rival([&] { socket->close(ZEM_DIRECTION_BOTH); });
      socket->close(ZEM_DIRECTION_BOTH);
      successor.reset(dup(STDERR_FILENO));
    }
    ASSERT_TRUE(successor.close());
  }
}

TEST_F(Sockets, WouldBlockFailsOnlyAReader) {
  const Descriptor listener = open("unix:" + directory + "/s,l");
  const Descriptor client = open(addressOf(*listener) + ",c");
  std::string buffer(4096, 'x');
  uint64_t count = 1;
  int32_t error = 0;
  EXPECT_FALSE(client->read(buffer.data(), 1, &count, &error));
  EXPECT_EQ(error, EAGAIN);
  do {
    ASSERT_TRUE(client->write(buffer.data(), buffer.size(), &count, &error));
  } while (count > 0);
  const iovec element = part(buffer);
  EXPECT_TRUE(client->writeVector(&element, 1, &count, &error, 0));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(error, 0);
}

TEST_F(Sockets, WriteVectorsResumeAnywhere) {
  const auto [near, far] = socketPair();
  const iovec parts[] = {part("ab"), part(""), part("cde"), part("f")};
  const std::vector<iovec> tooMany(1500, part("x"));
  for (const bool emulated : {false, true}) {
    uint64_t count = 0;
    int32_t error = 99;
    const auto write = [&, socket = near.get()](std::span<const iovec> elements, uint64_t skipped) {
      return emulated ? socket->ZEMioDescriptor::writeVector(elements.data(), elements.size(), &count, &error,
                                                             skipped)
                      : socket->writeVector(elements.data(), elements.size(), &count, &error, skipped);
    };
    for (uint64_t skipped = 0; skipped < 6; ++skipped) {
      ASSERT_TRUE(write(parts, skipped));
      EXPECT_EQ(count, 6 - skipped);
      EXPECT_EQ(take(*far), "abcdef" + skipped);
    }
    EXPECT_FALSE(write(parts, 6));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(error, 0);
    if (emulated) continue;
    ASSERT_TRUE(write(tooMany, 0));
    EXPECT_EQ(take(*far).size(), 1024u);
  }
}

TEST_F(Sockets, OneRegistrationUntilTheNextTransfer) {
  const auto [nearEnd, far] = socketPair();
  ZEMioDescriptor& near = *nearEnd;
  const std::unique_ptr<ZEMioEvent> reading(near.selectForRead(keep, nullptr));
  const std::unique_ptr<ZEMioEvent> writing(near.selectForWrite(keep, nullptr));
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(near.selectForRead(keep, nullptr), nullptr); }),
              HasSubstr("SOCKET ALREADY SELECTED FOR READ"));
  EXPECT_EQ(near.selectForWrite(keep, nullptr), nullptr);
  put(*far, "ab");
  EXPECT_EQ(ZEMwaitForIO(0), 2);
  EXPECT_TRUE(reading->delivered && writing->delivered);

  take(near, 1);
  EXPECT_EQ(stderrOf([&] { EXPECT_EQ(near.selectForRead(keep, nullptr), nullptr); }), "") << "a byte waits";
  put(near, "c");
  EXPECT_NE(std::unique_ptr<ZEMioEvent>(near.selectForWrite(keep, nullptr)), nullptr);
}

TEST_F(Sockets, LifetimesAreCounted) {
  const test::CounterRise created("IOtotalDescriptorsCreated"), accepted("IOtotalSocketsAccepted"),
      deleted("IOtotalSocketsDeleted"), deletedUnix("IOtotalUnixSocketsDeleted");
  const Descriptor listener = open("unix:" + directory + "/s,l");
  open(addressOf(*listener) + ",cb");
  acceptFrom(*listener);
  EXPECT_EQ((std::array{created(), accepted(), deleted(), deletedUnix()}), (std::array{3u, 1u, 2u, 1u}));
}

TEST_F(Sockets, AddressesInLogLines) {
  EXPECT_THAT(stderrOf([] {
                ORBEL_LOG(ioErr, kLogError, *SocketAddress::resolve("tcp:10.0.0.1:80"), " ",
                          *SocketAddress::resolve("unix:/run/s"), " ", SocketAddress(), " ",
                          *SocketAddress::resolve("tcp6:[::1]:80"));
              }),
              HasSubstr("ipv4://10.0.0.1:80 file:///run/s [UnknownAF: 0] ipv6://::1:80\n"));
}

TEST_F(Sockets, AddressBuiltins) {
  const std::tuple<decltype(&lookupAddress), ZEMtype, ZEMtype> cases[] = {
      {lookupAddress, "127.0.0.1", ZEMarray::of({"ipv4", fromHex("7f000001")})},
      {lookupAddress, "::1", ZEMarray::of({"ipv6", fromHex("00000000000000000000000000000001")})},
      {lookupAddress, "", ZEMarray::of({"?"})},
      {lookupAddress, std::string(119, 'x'), {}},
      {lookupAddress, 1, {}},
      {dottedAddress, 0x0100007f, "127.0.0.1"},
      {dottedAddress, "1", {}}};
  for (const auto& [builtin, argument, expected] : cases) {
    ZEMtype result = "stale";
    EXPECT_EQ(builtin(nullptr, result, argument), 0);
    EXPECT_TRUE(result == expected) << argument << " gave " << result;
  }
}

}  // namespace
}  // namespace orbel::test
