#include "types/system/socket_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "types/system/debug_flags.h"
#include "types/values.h"
#include "types/values/ZEMnlm.h"
#include "types/values/printing.h"

namespace {

constexpr size_t kMinTextLength = 5;
constexpr size_t kMaxTextLength = 128;
constexpr size_t kPathOffset = offsetof(sockaddr_un, sun_path);

struct Scheme {
  std::string_view prefix;
  sa_family_t family;
  uint32_t mode;
};

/// Of several schemes for one family and mode, the first is the one that is written.
constexpr Scheme kSchemes[] = {
    {"raw4:", AF_INET, ZEM_OPEN_RAW},          {"udp4:", AF_INET, ZEM_OPEN_DATAGRAM},
    {"tcp4:", AF_INET, ZEM_OPEN_NONBLOCKING},  {"raw:", AF_INET, ZEM_OPEN_RAW},
    {"udp:", AF_INET, ZEM_OPEN_DATAGRAM},      {"tcp:", AF_INET, ZEM_OPEN_NONBLOCKING},
    {"raw6:", AF_INET6, ZEM_OPEN_RAW},         {"udp6:", AF_INET6, ZEM_OPEN_DATAGRAM},
    {"tcp6:", AF_INET6, ZEM_OPEN_NONBLOCKING}, {"unixdatagram:", AF_UNIX, ZEM_OPEN_DATAGRAM},
    {"unix:", AF_UNIX, ZEM_OPEN_NONBLOCKING},  {"unixstream:", AF_UNIX, ZEM_OPEN_NONBLOCKING},
};

const Scheme* schemeOfText(std::string_view text) {
  for (const Scheme& scheme : kSchemes) {
    if (text.starts_with(scheme.prefix)) return &scheme;
  }
  if (ZEMdebugging(ZEM_DEBUG_SOCKETS)) {
    const ZEMnlm message("Specified socket scheme not recognized: $1.", {text}, "unknownSocketScheme",
                         "vezedar");
    printNLM(*message, std::cerr, 0, ZEM_PRINT_DUMP) << '\n';
  }
  return nullptr;
}

/// The stream scheme stands for every mode that asks for no other.
const Scheme* schemeOfAddress(sa_family_t family, uint32_t mode) {
  for (const Scheme& scheme : kSchemes) {
    if (scheme.family == family && (scheme.mode & (mode | ZEM_OPEN_NONBLOCKING)) != 0) return &scheme;
  }
  return nullptr;
}

bool takePrefix(std::string_view& rest, char c) {
  if (!rest.starts_with(c)) return false;
  rest.remove_prefix(1);
  return true;
}

/// Takes the text before `end`, or all of it.
std::string_view takeUpTo(std::string_view& rest, size_t end) {
  const std::string_view taken = rest.substr(0, end);
  rest.remove_prefix(taken.size());
  return taken;
}

bool holdsZeroByte(std::string_view text) { return text.find('\0') != text.npos; }

struct Endpoint {
  std::string host;
  std::string interface;
  std::string_view portText;
  uint16_t port = 0;
};

std::optional<Endpoint> takeEndpoint(std::string_view& rest) {
  if (takePrefix(rest, '/')) takePrefix(rest, '/');
  const char* hostEnds = takePrefix(rest, '[') ? "]," : ":,";
  std::string_view scopedHost = takeUpTo(rest, rest.find_first_of(hostEnds));
  if (holdsZeroByte(scopedHost)) return std::nullopt;

  Endpoint endpoint;
  endpoint.host = takeUpTo(scopedHost, scopedHost.find('%'));
  if (takePrefix(scopedHost, '%')) endpoint.interface = scopedHost;
  takePrefix(rest, ']');
  takePrefix(rest, ':');
  const std::string_view digits = takeUpTo(rest, rest.find_first_not_of("0123456789"));
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), endpoint.port);
  if (parsed.ec == std::errc::result_out_of_range) return std::nullopt;
  endpoint.portText = digits;
  return endpoint;
}

/// These fill the address and give its length, or 0.
template <class Address>
socklen_t store(sockaddr* destination, const Address& address) {
  std::memcpy(destination, &address, sizeof address);
  return sizeof address;
}

socklen_t storeAnswer(sockaddr* address, const addrinfo& answer, const Endpoint& endpoint) {
  if (answer.ai_family == AF_INET) {
    sockaddr_in ip4{};
    ip4.sin_family = AF_INET;
    ip4.sin_port = htons(endpoint.port);
    ip4.sin_addr = reinterpret_cast<const sockaddr_in*>(answer.ai_addr)->sin_addr;
    return store(address, ip4);
  }
  if (answer.ai_family == AF_INET6) {
    sockaddr_in6 ip6{};
    ip6.sin6_family = AF_INET6;
    ip6.sin6_port = htons(endpoint.port);
    ip6.sin6_addr = reinterpret_cast<const sockaddr_in6*>(answer.ai_addr)->sin6_addr;
    if (!endpoint.interface.empty()) ip6.sin6_scope_id = if_nametoindex(endpoint.interface.c_str());
    return store(address, ip6);
  }
  std::cerr << "unknown protocol type=" << answer.ai_family << '\n';
  return 0;
}

socklen_t takeInternetAddress(sockaddr* address, sa_family_t family, std::string_view& rest) {
  const std::optional<Endpoint> endpoint = takeEndpoint(rest);
  if (!endpoint) return 0;
  addrinfo hints{};
  hints.ai_family = family;
  addrinfo* answers = nullptr;
  if (const int code = getaddrinfo(endpoint->host.c_str(), nullptr, &hints, &answers); code != 0) {
    std::cout << "getHostAndService host=" << endpoint->host << " serv=" << endpoint->portText << '\n'
              << "rc=" << code << " result=" << answers << '\n'
              << "getaddrinfo error=" << gai_strerror(code) << std::endl;
    return 0;
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(answers, freeaddrinfo);
  return storeAnswer(address, *owned, *endpoint);
}

socklen_t takeUnixAddress(sockaddr* address, std::string_view& rest) {
  const std::string_view path = takeUpTo(rest, rest.find(','));
  sockaddr_un local{};
  if (path.size() >= sizeof local.sun_path || holdsZeroByte(path)) return 0;
  local.sun_family = AF_UNIX;
  path.copy(local.sun_path, path.size());
  store(address, local);
  return kPathOffset + path.size();
}

uint32_t modeOf(const Scheme& scheme, std::string_view options) {
  uint32_t mode = scheme.mode;
  if (!takePrefix(options, ',')) return mode;
  for (const char letter : options) {
    if (letter == 'b') mode &= ~ZEM_OPEN_NONBLOCKING;
    if (letter == 'c') mode |= ZEM_OPEN_CONNECT;
    if (letter == 'l') mode |= ZEM_OPEN_LISTEN;
    if (letter == 'm' && scheme.family != AF_UNIX) mode |= ZEM_OPEN_MULTICAST;
  }
  return mode;
}

std::string hostText(int family, const void* host) {
  char text[INET6_ADDRSTRLEN];
  return inet_ntop(family, host, text, sizeof text);
}

std::string addressText(const sockaddr* address, socklen_t length) {
  if (address->sa_family == AF_INET) {
    const auto* ip4 = reinterpret_cast<const sockaddr_in*>(address);
    return hostText(AF_INET, &ip4->sin_addr) + ':' + std::to_string(ntohs(ip4->sin_port));
  }
  if (address->sa_family == AF_INET6) {
    const auto* ip6 = reinterpret_cast<const sockaddr_in6*>(address);
    std::string host = hostText(AF_INET6, &ip6->sin6_addr);
    char interface[IF_NAMESIZE];
    if (ip6->sin6_scope_id != 0 && if_indextoname(ip6->sin6_scope_id, interface) != nullptr) {
      host.append("%").append(interface);
    }
    return '[' + host + "]:" + std::to_string(ntohs(ip6->sin6_port));
  }
  const char* path = reinterpret_cast<const char*>(address) + kPathOffset;
  return {path, strnlen(path, std::clamp<size_t>(length, kPathOffset, sizeof(sockaddr_un)) - kPathOffset)};
}

}  // namespace

int getHostAndService(sockaddr* address, socklen_t* length, uint32_t* mode, const char* text,
                      size_t textLength) {
  if (textLength < kMinTextLength || textLength > kMaxTextLength) return 0;
  std::string_view rest(text, textLength);
  const Scheme* scheme = schemeOfText(rest);
  if (scheme == nullptr) return 0;

  rest.remove_prefix(scheme->prefix.size());
  const socklen_t used = scheme->family == AF_UNIX ? takeUnixAddress(address, rest)
                                                   : takeInternetAddress(address, scheme->family, rest);
  if (used == 0) return 0;
  *length = used;
  if (mode != nullptr) *mode = modeOf(*scheme, rest);
  return 1;
}

std::optional<ZEMstring> ZEMformatSocketAddress(const sockaddr* address, socklen_t length, uint32_t mode) {
  const Scheme* scheme = schemeOfAddress(address->sa_family, mode);
  if (scheme == nullptr) return std::nullopt;
  return ZEMstring(std::string(scheme->prefix) + addressText(address, length));
}
