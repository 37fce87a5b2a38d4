#pragma once

// An address text is a scheme, an address and option letters: "tcp4:127.0.0.1:8080,c",
// "udp6:[fe80::1%eth0]:53", "unix:/run/orbel,l".

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "types/values/ZEMstring.h"

/// Bits of the mode word that an address text gives.
enum ZEMaddressMode : uint32_t {
  ZEM_OPEN_LISTEN = 0x8,         ///< option "l"
  ZEM_OPEN_CONNECT = 0x10,       ///< option "c"
  ZEM_OPEN_NONBLOCKING = 0x200,  ///< set by the stream schemes, cleared by option "b"
  ZEM_OPEN_DATAGRAM = 0x400,
  ZEM_OPEN_RAW = 0x800,
  ZEM_OPEN_MULTICAST = 0x1000,  ///< option "m", of the IP schemes only
};

/// Parses and resolves a text of 5 to 128 bytes; may block on the resolver. `address` must have the
/// room of a sockaddr_storage, and `mode` may be null. Gives 1, or 0 for a malformed text or a failed
/// lookup, which is reported on standard output.
[[nodiscard]] int getHostAndService(sockaddr* address, socklen_t* length, uint32_t* mode, const char* text,
                                    size_t textLength);

/// The text of an address, with the scheme that the mode implies; none for an unknown family.
/// `length` bounds the path of a unix address.
std::optional<ZEMstring> ZEMformatSocketAddress(const sockaddr* address, socklen_t length, uint32_t mode);
