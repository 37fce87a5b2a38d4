#include "zem/threads/named_services.h"

#include <map>
#include <mutex>

#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/tracing.h"

namespace {

/// An object by its six words, which no later object reuses, and one inheritance level of it.
struct Owner {
  ZEMoidWords object;
  uint32_t level;

  bool operator==(const Owner&) const = default;
};

struct ZEMserviceRecord {
  ZEMoid oid;
  std::optional<Owner> owner;  ///< without one, nobody can unregister it
  int32_t serviceFlag;
};

struct Registry {
  std::mutex mutex;
  std::map<ZEMstring, ZEMserviceRecord> services;
};

Registry& registry() {
  static Registry& instance = *new Registry;
  return instance;
}

std::optional<Owner> ownerOf(const ZEMthread* thread) {
  // A level without variables may have no data. Asking for it reports the cases that have no owner.
  if (!thread->getInstanceData() && (!thread->object() || thread->deletedItsObject)) return std::nullopt;
  Owner owner{{}, thread->callStack->level};
  thread->object()->fillExternalForm(owner.object);
  return owner;
}

bool isSmallInteger(const ZEMtype& value) {
  return orbel::TagSet(ZEM_INT32, ZEM_UINT32, ZEM_UINT16, ZEM_UINT8).contains(value.type);
}

int32_t addService(const ZEMthread* thread, const ZEMtype& name, const ZEMoid& oid, int32_t flag) {
  const orbel::NoCancellation noCancellation;
  const std::lock_guard lock(registry().mutex);
  if (registry().services.contains(name.asString())) {
    ORBEL_LOG(appErr, kLogWarning, "service already exists name=", orbel::Shown{name});
    return 0;
  }
  registry().services.emplace(name.asString(), ZEMserviceRecord{oid, ownerOf(thread), flag});
  return 1;
}

int32_t removeService(const ZEMthread* thread, const ZEMtype& name) {
  const orbel::NoCancellation noCancellation;
  const std::lock_guard lock(registry().mutex);
  const auto found = registry().services.find(name.asString());
  if (found == registry().services.end()) return -1;
  const std::optional<Owner> caller = ownerOf(thread);
  if (!caller || caller != found->second.owner) {
    ORBEL_LOG(appErr, kLogWarning, "Attempt to unregister service ", orbel::Shown{name},
              " by other than owner.");
    return -1;
  }
  registry().services.erase(found);
  return 1;
}

}  // namespace

std::optional<ZEMoid> orbel::findService(const ZEMstring& name) {
  const std::lock_guard lock(registry().mutex);
  const auto found = registry().services.find(name);
  if (found == registry().services.end()) return std::nullopt;
  return found->second.oid;
}

bool orbel::addHostService(const ZEMstring& name, const ZEMoid& oid) {
  if (name.length() > kLongestServiceName) return false;
  const std::lock_guard lock(registry().mutex);
  return registry().services.try_emplace(name, ZEMserviceRecord{oid, std::nullopt, 0}).second;
}

void orbel::removeHostService(const ZEMstring& name) {
  const std::lock_guard lock(registry().mutex);
  const auto found = registry().services.find(name);
  if (found != registry().services.end() && !found->second.owner) registry().services.erase(found);
}

int registerService(ZEMthread* thread, ZEMtype& result, const ZEMtype& name, const ZEMtype& oid,
                    const ZEMtype& flag) {
  const bool wellTyped = name.isString() && name.asString().length() <= orbel::kLongestServiceName &&
                         oid.isOID() && isSmallInteger(flag);
  result = wellTyped ? addService(thread, name, oid.asOID(), flag.value.i) : -1;
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(registerService);

int unregisterService(ZEMthread* thread, ZEMtype& result, const ZEMtype& name, const ZEMtype& oid) {
  result = name.isString() && oid.isOID() ? removeService(thread, name) : -1;
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(unregisterService);

int lookupLocalService(ZEMthread* /*thread*/, ZEMtype& result, const ZEMtype& name) {
  const std::optional<ZEMoid> service = name.isString() ? orbel::findService(name.asString()) : std::nullopt;
  result = service ? ZEMtype(*service) : ZEMtype();
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(lookupLocalService);

int listRegisteredServices(ZEMthread* /*thread*/, ZEMtype& result, const ZEMtype& filter) {
  const bool flaggedOnly = isSmallInteger(filter) && filter.value.i != 0;
  ZEMassoc listed;
  const std::lock_guard lock(registry().mutex);
  for (const auto& [name, service] : registry().services) {
    if (!flaggedOnly || service.serviceFlag != 0) listed[name] = service.oid;
  }
  result = listed;
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(listRegisteredServices);

void clearServiceRegistry() {
  const std::lock_guard lock(registry().mutex);
  registry().services.clear();
}
