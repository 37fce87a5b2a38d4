#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "types/values/ZEMstring.h"

class LogMessageRecord;

namespace orbel {

/// An address of any family. A new one is zeroed and has the length that system calls take as its room.
struct SocketAddress {
  SocketAddress() = default;
  SocketAddress(const sockaddr* address, socklen_t addressLength);

  /// Resolves an address text, and stores its open mode when that is wanted.
  static std::optional<SocketAddress> resolve(std::string_view text, uint32_t* openMode = nullptr);

  sockaddr* raw() { return reinterpret_cast<sockaddr*>(&storage); }
  const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&storage); }
  int family() const { return storage.ss_family; }

  // Each of these is for an address of its family.
  sockaddr_in& ipv4() { return reinterpret_cast<sockaddr_in&>(storage); }
  const sockaddr_in& ipv4() const { return reinterpret_cast<const sockaddr_in&>(storage); }
  sockaddr_in6& ipv6() { return reinterpret_cast<sockaddr_in6&>(storage); }
  const sockaddr_in6& ipv6() const { return reinterpret_cast<const sockaddr_in6&>(storage); }
  std::string_view unixPath() const;

  /// In the host's byte order; 0 for a family without ports.
  uint16_t port() const;

  /// The address text, whose scheme follows from the open mode.
  std::optional<ZEMstring> text(uint32_t openMode) const;

  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
};

/// The numeric form of an in_addr or in6_addr; none when the family is neither.
std::optional<ZEMstring> numericHost(int family, const void* host);

/// Logs as ZEMappendSocketAddress does.
LogMessageRecord& operator<<(LogMessageRecord& record, const SocketAddress& address);

}  // namespace orbel

/// The form of an address in log lines: "ipv4://10.0.0.1:80", "ipv6://::1:80" or "file://" and a path.
LogMessageRecord& ZEMappendSocketAddress(LogMessageRecord& record, const orbel::SocketAddress& address);
