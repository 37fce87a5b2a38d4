#include "types/system/network_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

#include "types/system/socket_address.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "utils/base/unique_fd.h"

namespace {

const ifaddrs* firstAddress(const ifaddrs* list, std::string_view name, int family) {
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == name && entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == family)
      return entry;
  }
  return nullptr;
}

void setAddress(ZEMassoc& description, std::string_view key, const sockaddr* address) {
  if (address == nullptr) return;
  if (auto text = ZEMformatSocketAddress(address, sizeof *address, 0)) description[key] = std::move(*text);
}

void setMTU(ZEMassoc& description, const ifaddrs& entry) {
  const orbel::UniqueFd probe(socket(entry.ifa_addr->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::string_view(entry.ifa_name).copy(request.ifr_name, sizeof request.ifr_name - 1);
  if (probe && ioctl(probe.get(), SIOCGIFMTU, &request) == 0) description["mtu"] = request.ifr_mtu;
}

/// For an address without a broadcast address, getifaddrs repeats the address itself.
bool hasBroadcastAddress(const ifaddrs& entry) {
  return (entry.ifa_flags & IFF_BROADCAST) != 0 && entry.ifa_broadaddr != nullptr &&
         std::memcmp(entry.ifa_broadaddr, entry.ifa_addr, sizeof(sockaddr)) != 0;
}

ZEMassoc describe(const ifaddrs& entry) {
  const auto has = [&](unsigned flag) -> int32_t { return (entry.ifa_flags & flag) != 0; };
  ZEMassoc description;
  description["ifName"] = entry.ifa_name;
  setAddress(description, "address", entry.ifa_addr);
  setAddress(description, "netmask", entry.ifa_netmask);
  description["loopback"] = has(IFF_LOOPBACK);
  description["up"] = has(IFF_UP);
  description["running"] = has(IFF_RUNNING);
  description["multicast"] = has(IFF_MULTICAST);
  setMTU(description, entry);
  if (hasBroadcastAddress(entry)) setAddress(description, "broadcast", entry.ifa_broadaddr);
  if (has(IFF_POINTOPOINT)) setAddress(description, "pointToPoint", entry.ifa_dstaddr);
  return description;
}

}  // namespace

int ZEMlistInterfaces(ZEMtype& result) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    std::cerr << "Could not load interfaces\n";
    result = ZEMarray();
    return -1;
  }
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owned(list, freeifaddrs);

  // The slots of this assoc give the order of the interfaces.
  ZEMassoc names;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) names[entry->ifa_name] = 1;

  ZEMarray descriptions;
  for (const ZEMassocEntry& name : names) {
    for (const int family : {AF_INET, AF_INET6}) {
      if (const ifaddrs* entry = firstAddress(list, name.key.view(), family))
        descriptions.append(describe(*entry));
    }
  }
  const int count = static_cast<int>(descriptions.size());
  result = std::move(descriptions);
  return count;
}
