#include "zem/net/routes.h"

#include <array>
#include <bit>
#include <iostream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <syncstream>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMprocessIdentity.h"
#include "types/values/printing.h"
#include "zem/objects/ZEMbuiltinNode.h"

namespace {

/// A birthplace. Keys are ordered by their bytes as they lie in memory, low byte first.
struct ZEMrouteKey {
  explicit ZEMrouteKey(const ZEMoid& oid) : words{oid->words()[3], oid->words()[4], oid->words()[5]} {}

  auto bytes() const { return std::bit_cast<std::array<uint8_t, sizeof words>>(words); }
  bool operator<(const ZEMrouteKey& other) const { return bytes() < other.bytes(); }
  bool operator==(const ZEMrouteKey& other) const { return words == other.words; }

  ZEMoriginWords words;
};

std::ostream& operator<<(std::ostream& out, const ZEMrouteKey& key) {
  return out << '(' << key.words[0] << '|' << key.words[1] << '|' << key.words[2] << ')';
}

struct ZEMrouteEntry {
  ZEMoid rmtRoot;
  ZEMoid via;
  int32_t count;
};

/// Releasing an OID takes lock region 2, so entries are destroyed only after the map's lock is released.
class ZEMrouteMap {
 public:
  std::optional<ZEMoid> gatewayFor(const ZEMrouteKey& key) const {
    const std::shared_lock lock(mutex_);
    const auto route = routes_.find(key);
    if (route == routes_.end()) return std::nullopt;
    return route->second.via;
  }

  ZEMarray remoteRoots() const {
    ZEMarray roots;
    const std::shared_lock lock(mutex_);
    for (const auto& [key, route] : routes_) roots.append(route.rmtRoot);
    return roots;
  }

  bool add(const ZEMrouteKey& key, const ZEMrouteEntry& route) {
    const std::lock_guard lock(mutex_);
    return routes_.try_emplace(key, route).second;
  }

  bool remove(const ZEMrouteKey& key) {
    Routes::node_type removed;
    const std::lock_guard lock(mutex_);
    removed = routes_.extract(key);
    return !removed.empty();
  }

  void clear() {
    Routes removed;
    const std::lock_guard lock(mutex_);
    removed.swap(routes_);
  }

 private:
  using Routes = std::map<ZEMrouteKey, ZEMrouteEntry>;

  mutable std::shared_mutex mutex_;
  Routes routes_;
};

/// Never destroyed: detached threads may deliver invocations during exit.
ZEMrouteMap& routeMap() {
  static ZEMrouteMap& map = *new ZEMrouteMap;
  return map;
}

}  // namespace

bool ZEMsameBirthplace(const ZEMoid& one, const ZEMoid& other) {
  return ZEMrouteKey(one) == ZEMrouteKey(other);
}

std::optional<ZEMoid> ZEMfindRoute(const ZEMoid& oid) {
  const ZEMrouteKey key(oid);
  auto gateway = routeMap().gatewayFor(key);
  if (!gateway) std::osyncstream(std::cerr) << "No destination for birthplace: " << key << std::endl;
  return gateway;
}

int ZEMaddRoute(const ZEMoid& rmtRoot, const ZEMoid& via, int32_t count) {
  const ZEMrouteKey key(rmtRoot);
  // What is sent to an object born here that is gone would reach a peer that claimed this birthplace.
  if (key.words == processIdentity().originWords()) {
    std::osyncstream(std::cerr) << "No route to this environment's own birthplace " << key << '!'
                                << std::endl;
    return -1;
  }
  if (ZEMfindRoute(rmtRoot) || !routeMap().add(key, {rmtRoot, via, count})) {
    std::osyncstream(std::cerr) << "Route already exists for " << ZEMtype(rmtRoot) << '!' << std::endl;
    return -1;
  }
  std::osyncstream(std::cout) << "Add route to " << key << " rmtRoot=" << ZEMtype(rmtRoot) << " via "
                              << ZEMtype(via) << std::endl;
  return 0;
}

int ZEMremoveRoute(const ZEMoid& oid) { return routeMap().remove(ZEMrouteKey(oid)) ? 0 : -1; }

void ZEMclearRoutes() { routeMap().clear(); }

int getGatewayObject(ZEMthread*, ZEMtype& result, const ZEMtype& oid) {
  const auto gateway = oid.isOID() ? ZEMfindRoute(oid.asOID()) : std::nullopt;
  result = gateway ? ZEMtype(*gateway) : ZEMtype();
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(getGatewayObject);

int addRouteBuiltin(ZEMthread*, ZEMtype& result, const ZEMtype& rmtRoot, const ZEMtype& via,
                    const ZEMtype& count) {
  const bool wellTyped = rmtRoot.isOID() && via.isOID() && count.type == ZEM_INT32;
  result = wellTyped ? ZEMaddRoute(rmtRoot.asOID(), via.asOID(), count.value.i) : -1;
  return ZEM_BUILTIN_DONE;
}

int removeRouteBuiltin(ZEMthread*, ZEMtype& result, const ZEMtype& rmtRoot, const ZEMtype& via) {
  result = rmtRoot.isOID() && via.isOID() ? ZEMremoveRoute(rmtRoot.asOID()) : -1;
  return ZEM_BUILTIN_DONE;
}

int listRoutesBuiltin(ZEMthread*, ZEMtype& result) {
  result = routeMap().remoteRoots();
  return ZEM_BUILTIN_DONE;
}
