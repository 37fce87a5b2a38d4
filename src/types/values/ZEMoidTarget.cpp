#include "types/values/ZEMoidTarget.h"

#include <algorithm>

#include "types/system/lock_regions.h"
#include "types/values/oid_representations.h"
#include "utils/base/Immortal.h"

ZEMoidTarget::~ZEMoidTarget() {
  // Others reach an unreferenced object through its representations only, so an empty list stays empty.
  if (representations_.load(std::memory_order_acquire) != nullptr) detachOIDs();
}

void ZEMoidTarget::detachOIDs() {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  oidsDetached_ = true;
  while (ZEMoidStorageInternal* const representation = representations_.load(std::memory_order_relaxed)) {
    // Safe to delete under the lock: the record still shares the attributes.
    const auto detached = representation->detachFromObject(representation->externalForm());
  }
}

std::optional<ZEMoidForwarding> ZEMoidTarget::forwarding() const {
  if (!metaObject.isSet() && !classGateway().isSet()) return std::nullopt;
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  return forwardingLocked();
}

std::optional<ZEMoidForwarding> ZEMoidTarget::forwardingLocked() const {
  const std::optional<ZEMoid>& own = metaObject.getLocked();
  const std::optional<ZEMoid>& gateway = own ? own : classGateway().getLocked();
  if (!gateway) return std::nullopt;
  static const orbel::Immortal<ZEMstring> method("reflectedMessage");
  return ZEMoidForwarding{*gateway, method.value};
}

void ZEMoidTarget::noteIssuedACL(const ZEMassoc& acl) {
  if (issuedACL(acl) == nullptr) issuedACLs_.push_back(acl);
}

void ZEMoidTarget::issueACL(const ZEMassoc& acl) {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  noteIssuedACL(acl);
}

std::vector<ZEMassoc> ZEMoidTarget::issuedACLs() const {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  return issuedACLs_;
}

namespace {

const ZEMassoc* findEqual(const std::vector<ZEMassoc>& lists, const ZEMassoc& claimed) {
  const auto found = std::ranges::find_if(lists, [&](const ZEMassoc& acl) { return acl->equals(*claimed); });
  return found != lists.end() ? &*found : nullptr;
}

}  // namespace

std::vector<ZEMassoc> ZEMoidTarget::heldACLs() const {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  std::vector<ZEMassoc> lists;
  // An empty list grants nothing, and is what a refused OID shows.
  const auto add = [&](const ZEMassoc& acl) {
    if (!acl.empty() && issuedACL(acl) == nullptr && findEqual(lists, acl) == nullptr) lists.push_back(acl);
  };
  for (const ZEMassoc& acl : heldACLs_) add(acl);
  for (const ZEMoidStorageInternal* representation = representations_.load(std::memory_order_relaxed);
       representation != nullptr; representation = representation->nextInObject) {
    if (representation->storage->referenceCount() != 0) add(representation->storage->attributes());
  }
  return lists;
}

void ZEMoidTarget::noteHeldACL(const ZEMassoc& acl) {
  // An empty list grants nothing, and is what a refused OID shows.
  if (!acl.empty() && heldACL(acl) == nullptr) heldACLs_.push_back(acl);
}

void ZEMoidTarget::holdACL(const ZEMassoc& acl) {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  noteHeldACL(acl);
}

const ZEMassoc* ZEMoidTarget::heldACL(const ZEMassoc& claimed) const { return findEqual(heldACLs_, claimed); }

const ZEMassoc* ZEMoidTarget::issuedACL(const ZEMassoc& claimed) const {
  return findEqual(issuedACLs_, claimed);
}

void ZEMoidTarget::addOidStorage(ZEMoidStorageInternal* representation) {
  ZEMoidStorageInternal* const head = representations_.load(std::memory_order_relaxed);
  representation->prevInObject = nullptr;
  representation->nextInObject = head;
  if (head != nullptr) head->prevInObject = representation;
  representations_.store(representation, std::memory_order_release);
}

void ZEMoidTarget::removeOidStorage(ZEMoidStorageInternal* representation) {
  if (representation->targetObject() != this) return;
  ZEMoidStorageInternal* const next = std::exchange(representation->nextInObject, nullptr);
  ZEMoidStorageInternal* const previous = std::exchange(representation->prevInObject, nullptr);
  if (next != nullptr) next->prevInObject = previous;
  if (previous != nullptr) {
    previous->nextInObject = next;
  } else if (representations_.load(std::memory_order_relaxed) == representation) {
    representations_.store(next, std::memory_order_release);
  }
}
