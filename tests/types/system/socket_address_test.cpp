#include "types/system/socket_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "types/system/debug_flags.h"
#include "utils/base/unique_fd.h"

namespace {

using namespace std::string_literals;

struct Address {
  Address() = default;
  explicit Address(const std::string& text)
      : valid(getHostAndService(get(), &length, &mode, text.data(), text.size()) == 1) {}

  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
  std::string text() { return std::string(ZEMformatSocketAddress(get(), length, mode).value().view()); }

  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  uint32_t mode = 0;
  bool valid = false;
};

TEST(SocketAddress, TextsGiveAddressesAndModes) {
  const struct {
    std::string text, formatted;
    socklen_t length;
    uint32_t mode;
  } cases[] = {
      {"tcp4:127.0.0.1:8080,c", "tcp4:127.0.0.1:8080", 16, 0x210},
      {"tcp://127.0.0.1,bxl", "tcp4:127.0.0.1:0", 16, 0x8},
      {"udp:127.0.0.2:65535,m", "udp4:127.0.0.2:65535", 16, 0x1400},
      {"raw:127.0.0.1:http", "raw4:127.0.0.1:0", 16, 0x800},
      {"udp6:[fe80::1%lo]:53", "udp6:[fe80::1%lo]:53", 28, 0x400},
      {"tcp6:[::1%nowhere],l", "tcp6:[::1]:0", 28, 0x208},
      {"unixdatagram:/a:b,bm", "unixdatagram:/a:b", 6, 0x400},
      {"unixstream:" + std::string(107, 'p'), "unix:" + std::string(107, 'p'), 109, 0x200},
  };
  for (const auto& row : cases) {
    Address address(row.text);
    ASSERT_TRUE(address.valid) << row.text;
    EXPECT_EQ(address.text(), row.formatted);
    EXPECT_EQ(address.length, row.length) << row.text;
    EXPECT_EQ(address.mode, row.mode) << row.text;
  }
}

TEST(SocketAddress, MalformedTextsFailSilently) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (const std::string& text :
       {"tcp:"s, "sctp:127.0.0.1"s, "tcp:127.0.0.1:65616"s, "tcp:127.0.0.1\0x:80"s, "unix:/a\0b"s,
        "unix:" + std::string(108, 'p'), "unix:p," + std::string(122, 'c')}) {
    EXPECT_FALSE(Address(text).valid) << text;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(ZEMformatSocketAddress(Address().get(), sizeof(sockaddr), 0));
}

TEST(SocketAddress, ReportsFailedLookupsAndUnknownSchemes) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Address("tcp4:[::1]:80").valid);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::MatchesRegex(
                  "getHostAndService host=::1 serv=80\nrc=-[0-9]+ result=0\ngetaddrinfo error=.+\n"));

  debugFlag.set(ZEM_DEBUG_SOCKETS);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Address("sctp:x").valid);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("Specified socket scheme not recognized: sctp:x."));
  debugFlag.set(0);
}

/// Listens at a text, connects to the text of the bound address, and gives that of the client.
std::string connectThrough(const std::string& text) {
  Address wanted(text);
  const orbel::UniqueFd listener(socket(wanted.storage.ss_family, SOCK_STREAM, 0));
  if (bind(listener.get(), wanted.get(), wanted.length) != 0 || listen(listener.get(), 1) != 0)
    return "unbound";
  Address bound;
  getsockname(listener.get(), bound.get(), &bound.length);

  Address target(bound.text());
  const orbel::UniqueFd client(socket(target.storage.ss_family, SOCK_STREAM, 0));
  if (connect(client.get(), target.get(), target.length) != 0) return "refused";
  Address peer = wanted;
  peer.length = sizeof peer.storage;
  const orbel::UniqueFd accepted(accept(listener.get(), peer.get(), &peer.length));
  return peer.text();
}

TEST(SocketAddress, ParsedAddressesBindAndConnect) {
  EXPECT_THAT(connectThrough("tcp:127.0.0.1:0"), testing::MatchesRegex("tcp4:127.0.0.1:[1-9][0-9]*"));

  const std::string path = testing::TempDir() + "orbel_address_" + std::to_string(getpid());
  EXPECT_EQ(connectThrough("unix:" + path), "unix:");
  unlink(path.c_str());

  const std::string peer = connectThrough("tcp6:[::1]:0");
  if (peer == "unbound") GTEST_SKIP() << "this machine has no IPv6 loopback address";
  EXPECT_THAT(peer, testing::StartsWith("tcp6:[::1]:"));
}

}  // namespace
