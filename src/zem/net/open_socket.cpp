#include "zem/net/open_socket.h"

#include <cerrno>
#include <cstdio>

#include "types/system/run_control.h"
#include "types/values/printing.h"
#include "utils/base/optional_output.h"
#include "utils/base/unique_fd.h"
#include "utils/logging/log.h"
#include "zem/net/SocketAddress.h"
#include "zem/net/ZEMsocketDescriptor.h"
#include "zem/net/socket_options.h"

namespace {

using orbel::SocketAddress;

constexpr int kListenBacklog = 32;
constexpr int kMulticastTimeToLive = 3;

/// Prints `what` with the text of errno, and returns that number.
int reportSystemError(const char* what) {
  const int error = errno;
  std::perror(what);
  return error;
}

/// The same after a warning that gives the number, which must not disturb errno.
int warnAndReport(const char* warning, const char* what) {
  const int error = errno;
  ORBEL_LOG(ioErr, kLogWarning, warning, error);
  errno = error;
  return reportSystemError(what);
}

/// The steps of opening one socket. Those with an int result give 0 or an errno value.
class SocketOpening {
 public:
  SocketOpening(const SocketAddress& address, uint32_t mode) : address_(address), mode_(mode) {}

  int open() {
    if (const int error = create()) return error;
    if (wants(ZEM_OPEN_NONBLOCKING)) orbel::makeNonBlocking(fd_.get());
    if (wants(ZEM_OPEN_CONNECT)) {
      connectError_ = connect();
      return 0;
    }
    if (wants(ZEM_OPEN_LISTEN)) return listen();
    return wants(ZEM_OPEN_DATAGRAM | ZEM_OPEN_RAW) ? prepareForDatagrams() : 0;
  }

  std::unique_ptr<ZEMsocketDescriptor> takeDescriptor() {
    auto descriptor = address_.family() == AF_UNIX
                          ? std::make_unique<ZEMunixDomainDescriptor>(fd_.release(), mode_,
                                                                      ZEMstring(address_.unixPath()), bound_)
                          : std::make_unique<ZEMsocketDescriptor>(fd_.release(), mode_);
    descriptor->noteConnectError(connectError_);
    return descriptor;
  }

 private:
  bool wants(uint32_t bits) const { return (mode_ & bits) != 0; }

  int create() {
    const int type = wants(ZEM_OPEN_DATAGRAM) ? SOCK_DGRAM : wants(ZEM_OPEN_RAW) ? SOCK_RAW : SOCK_STREAM;
    const int protocol = type == SOCK_RAW ? address_.port() : 0;
    fd_.reset(socket(address_.family(), type, protocol));
    if (!fd_) {
      const int error = reportSystemError("openSocket - socket");
      ORBEL_LOG(ioErr, kLogError, "sockaddr=", address_, " openMode=", mode_, " selectedProtocol=", protocol);
      return error;
    }
    ORBEL_LOG(ioOut, kLogTrace, "sockaddr=", address_, " type=", type, " proto=", protocol,
              " fd=", fd_.get());
    return 0;
  }

  int connect() {
    orbel::setBufferSizes(fd_.get());
    // After a signal, calling again waits for the attempt that is under way.
    while (::connect(fd_.get(), address_.raw(), address_.length) != 0) {
      if (errno == EINPROGRESS || errno == EISCONN) break;
      if (errno != EINTR || ZEMstopRequested()) return reportSystemError("connect");
    }
    return 0;
  }

  int bind(const SocketAddress& local) {
    orbel::enableSocketOption(fd_.get(), SO_REUSEADDR);
    bound_ = ::bind(fd_.get(), local.raw(), local.length) == 0;
    return bound_ ? 0 : warnAndReport("bind rc=", "bind");
  }

  /// A datagram socket cannot listen, and is of use all the same.
  int listen() {
    if (const int error = bind(address_)) return error;
    // Accepted connections inherit the sizes, in time for their handshake.
    if (!wants(ZEM_OPEN_DATAGRAM | ZEM_OPEN_RAW)) orbel::setBufferSizes(fd_.get());
    ::listen(fd_.get(), kListenBacklog);
    ORBEL_LOG(ioErr, kLogTrace, "listen fd=", fd_.get());
    return 0;
  }

  int prepareForDatagrams() {
    ORBEL_LOG(ioOut, kLogInfo, "datagrams ", mode_);
    orbel::enableSocketOption(fd_.get(), SO_BROADCAST);
    const SocketAddress local = wants(ZEM_OPEN_MULTICAST) ? prepareForMulticast() : address_;
    if (const int error = wants(ZEM_OPEN_DATAGRAM) ? bind(local) : 0) return error;
    if (wants(ZEM_OPEN_MULTICAST) && !joinGroup()) warnAndReport("join rc=", "join multicast group");
    return 0;
  }

  /// Gives the address to bind: the group's port on every interface.
  SocketAddress prepareForMulticast() {
    setOption(IPPROTO_IP, IP_MULTICAST_TTL, kMulticastTimeToLive);
    SocketAddress wildcard = address_;
    if (address_.family() == AF_INET6) {
      wildcard.ipv6().sin6_addr = in6addr_any;
    } else if (address_.family() == AF_INET) {
      ORBEL_LOG(ioOut, kLogInfo, "Saved addr=", *orbel::numericHost(AF_INET, &address_.ipv4().sin_addr));
      wildcard.ipv4().sin_addr = {INADDR_ANY};
    }
    return wildcard;
  }

  /// Joins on the default interface.
  bool joinGroup() {
    if (address_.family() == AF_INET6) {
      return setOption(IPPROTO_IPV6, IPV6_JOIN_GROUP, ipv6_mreq{address_.ipv6().sin6_addr, 0});
    }
    return setOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, ip_mreq{address_.ipv4().sin_addr, {INADDR_ANY}});
  }

  template <typename Value>
  bool setOption(int level, int option, const Value& value) {
    return setsockopt(fd_.get(), level, option, &value, sizeof value) == 0;
  }

  const SocketAddress address_;
  const uint32_t mode_;
  orbel::UniqueFd fd_;
  bool bound_ = false;
  int connectError_ = 0;
};

}  // namespace

std::unique_ptr<ZEMioDescriptor> openSocket(const sockaddr* address, socklen_t length, uint32_t openMode,
                                            int32_t* error) {
  SocketOpening opening(SocketAddress(address, length), openMode);
  if (const int failure = opening.open()) {
    orbel::setIfWanted(error, failure);
    return nullptr;
  }
  return opening.takeDescriptor();
}
