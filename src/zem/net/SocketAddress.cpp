#include "zem/net/SocketAddress.h"

#include <arpa/inet.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>

#include "types/system/socket_address.h"
#include "utils/logging/LogMessageRecord.h"

namespace orbel {

SocketAddress::SocketAddress(const sockaddr* address, socklen_t addressLength)
    : length(std::min<socklen_t>(addressLength, sizeof storage)) {
  std::memcpy(&storage, address, length);
}

std::optional<SocketAddress> SocketAddress::resolve(std::string_view text, uint32_t* openMode) {
  SocketAddress address;
  if (getHostAndService(address.raw(), &address.length, openMode, text.data(), text.size()) == 0)
    return std::nullopt;
  return address;
}

std::string_view SocketAddress::unixPath() const {
  const auto& path = reinterpret_cast<const sockaddr_un&>(storage).sun_path;
  return {path, strnlen(path, sizeof path)};
}

uint16_t SocketAddress::port() const {
  if (family() == AF_INET) return ntohs(ipv4().sin_port);
  return family() == AF_INET6 ? ntohs(ipv6().sin6_port) : 0;
}

std::optional<ZEMstring> SocketAddress::text(uint32_t openMode) const {
  return ZEMformatSocketAddress(raw(), length, openMode);
}

std::optional<ZEMstring> numericHost(int family, const void* host) {
  char text[INET6_ADDRSTRLEN];
  if (inet_ntop(family, host, text, sizeof text) == nullptr) return std::nullopt;
  return ZEMstring(text);
}

LogMessageRecord& operator<<(LogMessageRecord& record, const SocketAddress& address) {
  return ZEMappendSocketAddress(record, address);
}

}  // namespace orbel

LogMessageRecord& ZEMappendSocketAddress(LogMessageRecord& record, const orbel::SocketAddress& address) {
  const auto appendHostAndPort = [&](const void* host, std::string_view placeholder) -> LogMessageRecord& {
    const auto text = orbel::numericHost(address.family(), host);
    return record.appendLiteral(text ? text->view() : placeholder) << ":" << int32_t{address.port()};
  };
  switch (address.family()) {
    case AF_UNIX:
      return (record << "file://").appendLiteral(address.unixPath());
    case AF_INET:
      record << "ipv4://";
      return appendHostAndPort(&address.ipv4().sin_addr, "[badipv4]");
    case AF_INET6:
      record << "ipv6://";
      return appendHostAndPort(&address.ipv6().sin6_addr, "[badipv6]");
    default:
      return record << "[UnknownAF: " << address.family() << "]";
  }
}
