// An encrypted connection over loopback TCP, beside bare sockets. The other end is a thread.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "zem/net/ZEMconnection.h"
#include "zem/net/schemes.h"

namespace {

constexpr size_t kPayloadBytes = 200;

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
