#include "types/values/oid_representations.h"

#include "types/encoding/encodeVer1.h"
#include "types/values/ZEMoidTarget.h"
#include "types/values/oid_registry.h"

std::optional<ZEMstring> ZEMoidStorageBase::encodeOID(const ZEMencodeList& list) const {
  return encodeOIDForm(externalForm(), attributes, list.version);
}

ZEMoidStorageInternal::ZEMoidStorageInternal(ZEMoidTarget* object, const ZEMoidWords& words,
                                             const ZEMassoc& acl)
    : ZEMoidStorageBase(acl), objRec_(object), words_(words) {
  object->addOidStorage(this);
}

std::optional<ZEMoid> ZEMoidStorageInternal::setForwarding(const ZEMoid& gateway,
                                                           const ZEMstring& /*method*/) {
  return objRec_->metaObject.exchangeLocked(gateway);
}

std::optional<ZEMoidForwarding> ZEMoidStorageInternal::getForwarding() const {
  return objRec_->forwardingLocked();
}

void ZEMoidStorageInternal::unlinkFromObject() {
  if (objRec_ != nullptr) objRec_->removeOidStorage(this);
  objRec_ = nullptr;
}

std::unique_ptr<ZEMoidStorageBase> ZEMoidStorageInternal::detachFromObject(const ZEMoidWords& words) {
  return convertInternalToExternal(storage, words, this);
}

ZEMoidStorageExternal::ZEMoidStorageExternal(const ZEMoidWords& words, const ZEMassoc& acl)
    : ZEMoidStorageBase(acl), words_(words) {}

ZEMoidStorageExternal::ZEMoidStorageExternal(const ZEMoidStorageExternal& other, const ZEMassoc& acl)
    : ZEMoidStorageBase(acl), words_(other.words_), forwarding_(other.forwarding_) {}

std::optional<ZEMoid> ZEMoidStorageExternal::setForwarding(const ZEMoid& gateway, const ZEMstring& method) {
  auto previous = std::exchange(forwarding_, ZEMoidForwarding{gateway, method});
  if (!previous) return std::nullopt;
  return std::move(previous->gateway);
}
