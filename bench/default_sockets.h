#pragma once

// Loopback sockets with the system's default buffer sizes, as the end of a peer that is not one of
// Orbel's own programs has them. Its receive window is far larger than an Orbel socket's, which is
// what makes a large frame from an Orbel program arrive at the pace of the sender's writes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "zem/net/ZEMsocketDescriptor.h"

namespace orbel::bench {

inline void require(bool succeeded) {
  if (!succeeded) std::abort();
}

/// Blocking, as plain clients are.
inline std::unique_ptr<ZEMioDescriptor> adopt(int fd) {
  require(fd >= 0);
  return std::make_unique<ZEMsocketDescriptor>(fd, 0);
}

inline sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

/// A socket of default sizes connected to a listening socket of this process.
inline std::unique_ptr<ZEMioDescriptor> connectTo(int listening) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  require(getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) == 0);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  require(::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0);
  return adopt(fd);
}

class DefaultListener {
 public:
  DefaultListener() {
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    require(fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(fd_, 8) == 0 && getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    port_ = ntohs(address.sin_port);
  }
  DefaultListener(const DefaultListener&) = delete;
  DefaultListener& operator=(const DefaultListener&) = delete;
  ~DefaultListener() { close(fd_); }

  /// For the address options of a connecting end.
  std::string url() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

  std::unique_ptr<ZEMioDescriptor> accept() const { return adopt(::accept(fd_, nullptr, nullptr)); }

  /// A new connection to this listener, from a socket of default sizes too.
  std::unique_ptr<ZEMioDescriptor> connect() const { return connectTo(fd_); }

 private:
  const int fd_ = socket(AF_INET, SOCK_STREAM, 0);
  uint16_t port_ = 0;
};

}  // namespace orbel::bench
