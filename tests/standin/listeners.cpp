#include "standin/listeners.h"

#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <list>
#include <syncstream>
#include <thread>
#include <vector>

#include "standin/client_session.h"
#include "types/system/kernel_threads.h"
#include "types/system/run_control.h"
#include "zem/net/schemes.h"

namespace standin {
namespace {

using Socket = std::unique_ptr<ZEMioDescriptor>;

/// Destroying one dismisses its client and waits for the thread.
class ClientThread {
 public:
  explicit ClientThread(Socket socket)
      : thread_([this, socket = std::move(socket)](const std::stop_token& dismissal) mutable {
          serveClient(std::move(socket), dismissal);
          ended_ = true;
        }) {}

  bool hasEnded() const { return ended_; }

 private:
  std::atomic<bool> ended_{false};
  std::jthread thread_;
};

std::vector<Socket> listeners;

/// Used only by the thread of the main loop.
std::list<ClientThread> clients;

bool onClientWaiting(ZEMevent* event, void*) {
  if (ZEMstopRequested()) return false;
  clients.remove_if([](const ClientThread& client) { return client.hasEnded(); });
  if (Socket socket = event->descriptor->accept(nullptr)) {
    const ZEMhandledSignalsBlocked leftToMainThread;
    clients.emplace_back(std::move(socket));
  }
  event->descriptor->selectForRead(onClientWaiting, nullptr);
  return false;
}

/// A datagram address opens, but cannot listen.
bool isListening(const ZEMioDescriptor& socket) {
  int listening = 0;
  socklen_t length = sizeof listening;
  getsockopt(static_cast<int>(socket.descriptorNumber), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
  return listening != 0;
}

}  // namespace

Failure listenOn(const std::string& address) {
  int32_t error = 0;
  Socket socket = ZEMopenIOobject(ZEMstring(address + ",l"), &error);
  if (!socket || !isListening(*socket)) {
    return "cannot listen on " + address + ": " + (error > 0 ? std::strerror(error) : "not a stream address");
  }
  std::osyncstream(std::cout) << "listening on " << socket->getSocketName()->view() << std::endl;
  socket->selectForRead(onClientWaiting, nullptr);
  listeners.push_back(std::move(socket));
  return std::nullopt;
}

void closeListeners() {
  for (const Socket& socket : listeners) ZEMremoveSelectEvent(socket->descriptorNumber, ZEMioMode::Read);
  listeners.clear();
  clients.clear();
}

}  // namespace standin
