#include "types/values/ZEMoidTarget.h"

#include <algorithm>

#include "types/system/lock_regions.h"
#include "types/values/oid_representations.h"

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

std::vector<ZEMassoc> ZEMoidTarget::storedACLs() const {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  std::vector<ZEMassoc> lists = issuedACLs_;
  for (const ZEMoidStorageInternal* representation = representations_.load(std::memory_order_relaxed);
       representation != nullptr; representation = representation->nextInObject) {
    const ZEMassoc& acl = representation->storage->attributes();
    const bool listed =
        std::ranges::any_of(lists, [&](const ZEMassoc& other) { return other->equals(*acl); });
    if (representation->storage->referenceCount() != 0 && !listed) lists.push_back(acl);
  }
  return lists;
}

const ZEMassoc* ZEMoidTarget::issuedACL(const ZEMassoc& claimed) const {
  for (const ZEMassoc& acl : issuedACLs_)
    if (acl->equals(*claimed)) return &acl;
  return nullptr;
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
