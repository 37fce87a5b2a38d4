#include "zem/net/address_builtins.h"

#include <string>

#include "types/values/ZEMarray.h"
#include "utils/logging/log.h"
#include "zem/net/SocketAddress.h"
#include "zem/objects/ZEMbuiltinNode.h"

namespace {

/// What the longest address text leaves for a host, beside its scheme, brackets and port.
constexpr size_t kMaxHostName = 118;

template <typename Host>
ZEMarray labelled(const char* family, const Host& host) {
  const std::string_view bytes(reinterpret_cast<const char*>(&host), sizeof host);
  return ZEMarray::of({family, ZEMstring(bytes, ZEMstringKind::Binary)});
}

ZEMarray resolveHost(const std::string& name) {
  const bool isIPv6 = name.find(':') != std::string::npos;
  const auto address =
      orbel::SocketAddress::resolve(isIPv6 ? "udp6:[" + name + "]:0" : "udp4:" + name + ":0");
  if (address && address->family() == AF_INET) return labelled("ipv4", address->ipv4().sin_addr);
  if (address && address->family() == AF_INET6) return labelled("ipv6", address->ipv6().sin6_addr);
  return ZEMarray::of({"?"});
}

}  // namespace

int lookupAddress(ZEMthread*, ZEMtype& result, const ZEMtype& hostName) {
  const bool acceptable = hostName.isString() && hostName.asString().length() <= kMaxHostName;
  result = acceptable ? ZEMtype(resolveHost(std::string(hostName.asString().view()))) : ZEMtype();
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(lookupAddress);

int dottedAddress(ZEMthread*, ZEMtype& result, const ZEMtype& address) {
  ORBEL_LOG(ioErr, kLogTrace, "dottedAddress temporary function");
  const auto text = address.type == ZEM_INT32 ? orbel::numericHost(AF_INET, &address.value.i) : std::nullopt;
  result = text ? ZEMtype(*text) : ZEMtype();
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(dottedAddress);
