// An encrypted connection over loopback TCP, beside bare sockets. The other end is a thread.
//
// The large messages go to a service whose socket is made as the system's programs make theirs, from a
// client whose socket has the system's default sizes, as a client of another make has.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "default_sockets.h"
#include "zem/net/ZEMconnection.h"
#include "zem/net/schemes.h"

namespace {

constexpr size_t kPayloadBytes = 200;
constexpr size_t kLargePayloadBytes = 16 << 20;

/// Its `accept` blocks.
struct Listener {
  Listener() {
    ZEMregisterEncodings();
    ZEMregisterSocketSchemes();
    socket = ZEMopenIOobject(ZEMstring("tcp:127.0.0.1:0,lb"), nullptr);
    url = socket->getSocketName()->concat(ZEMstring(",cb"));
  }

  std::unique_ptr<ZEMioDescriptor> socket;
  ZEMstring url;
  const ZEMoid oid{ZEMoidWords{1, 2, 3, 4, 5, 6}, ZEMassoc()};
};

/// Returns every message until the client leaves.
void serveEchoes(Listener& listener) {
  ZEMconnection server(listener.oid, listener.socket->accept(nullptr), {});
  if (server.establishConnection() != 0) return;
  for (ZEMtype value; server.receiveMessage(value) == 0 && server.sendMessage(value) == 0;) {
  }
}

void bareRoundTrip(benchmark::State& state) {
  Listener listener;
  const std::jthread server([&] {
    const int fd = accept(listener.socket->descriptorNumber, nullptr, nullptr);
    char bytes[kPayloadBytes];
    while (recv(fd, bytes, sizeof bytes, MSG_WAITALL) > 0) send(fd, bytes, sizeof bytes, 0);
    close(fd);
  });
  const auto client = ZEMopenIOobject(listener.url, nullptr);
  char bytes[kPayloadBytes] = {};
  for (auto _ : state) {
    send(client->descriptorNumber, bytes, sizeof bytes, 0);
    recv(client->descriptorNumber, bytes, sizeof bytes, MSG_WAITALL);
  }
}
BENCHMARK(bareRoundTrip)->UseRealTime();

void encryptedRoundTrip(benchmark::State& state) {
  Listener listener;
  const std::jthread server(serveEchoes, std::ref(listener));
  ZEMconnection client(listener.oid, listener.url, {});
  if (client.establishConnection() != 0) std::abort();
  ZEMtype value = std::string(kPayloadBytes, 'x');
  for (auto _ : state) {
    if (client.sendMessage(value) != 0 || client.receiveMessage(value) != 0) std::abort();
  }
}
BENCHMARK(encryptedRoundTrip)->UseRealTime();

/// Sends the bytes to an echo and reads them back at once, as the echo sends them.
void bareLargeRoundTrip(benchmark::State& state) {
  const orbel::bench::DefaultListener listener;
  const auto client = listener.connect();
  const std::jthread server([socket = listener.accept()] {
    std::string bytes(1 << 16, '\0');
    for (ssize_t count; (count = recv(socket->descriptorNumber, bytes.data(), bytes.size(), 0)) > 0;) {
      orbel::bench::require(send(socket->descriptorNumber, bytes.data(), count, 0) == count);
    }
  });
  std::string bytes(kLargePayloadBytes, 'x');
  std::string echo(kLargePayloadBytes, '\0');
  for (auto _ : state) {
    const std::jthread writer([&] {
      orbel::bench::require(send(client->descriptorNumber, bytes.data(), bytes.size(), 0) ==
                            static_cast<ssize_t>(bytes.size()));
    });
    orbel::bench::require(recv(client->descriptorNumber, echo.data(), echo.size(), MSG_WAITALL) ==
                          static_cast<ssize_t>(echo.size()));
  }
  shutdown(client->descriptorNumber, SHUT_WR);
}
BENCHMARK(bareLargeRoundTrip)->UseRealTime();

void encryptedLargeRoundTrip(benchmark::State& state) {
  Listener listener;
  const std::jthread server(serveEchoes, std::ref(listener));
  ZEMconnection client(listener.oid, orbel::bench::connectTo(listener.socket->descriptorNumber), {});
  if (client.establishConnection() != 0) std::abort();
  const ZEMtype value = ZEMstring(std::string(kLargePayloadBytes, 'x'), ZEMstringKind::Binary);
  for (auto _ : state) {
    ZEMtype echo;
    if (client.sendMessage(value) != 0 || client.receiveMessage(echo) != 0) std::abort();
    orbel::bench::require(echo.asString().length() == kLargePayloadBytes);
  }
}
BENCHMARK(encryptedLargeRoundTrip)->UseRealTime();

void negotiation(benchmark::State& state) {
  Listener listener;
  const std::jthread server([&, connections = state.max_iterations] {
    for (auto left = connections; left > 0; --left) serveEchoes(listener);
  });
  for (auto _ : state) {
    if (ZEMconnection(listener.oid, listener.url, {}).establishConnection() != 0) std::abort();
  }
}
BENCHMARK(negotiation)->UseRealTime();

}  // namespace
