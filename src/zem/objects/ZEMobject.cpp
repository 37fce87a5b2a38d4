#include "zem/objects/ZEMobject.h"

#include "utils/logging/log.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMclass.h"
#include "zem/threads/ZEMthread.h"

namespace {

const ZEMassoc& emptyACL() {
  static const ZEMassoc& acl = *new ZEMassoc;
  return acl;
}

}  // namespace

ZEMobject::ZEMobject(ZEMclass* record) : objectClass(record), instanceNumber(record->nextInstanceNumber()) {}

void ZEMobject::postCall(int32_t* status, const ZEMinvocation& call) { performCall(status, call); }

ZEMobject::~ZEMobject() {
  delete objectOID_.load(std::memory_order_relaxed);
  if (entityID_)
    ORBEL_LOG(appErr, kLogInfo, "deleting dynamically assigned entityID, entityID=", entityID_.get());
}

void ZEMobject::fillExternalForm(ZEMoidWords& words) const {
  const ZEMoriginWords origin = entityID_ ? *entityID_ : processIdentity().originWords();
  words = {instanceNumber, objectClass->version, objectClass->key, origin[0], origin[1], origin[2]};
}

void ZEMobject::adoptIdentity(const ZEMoidWords& words) {
  instanceNumber = words[0];
  entityID_ = std::make_unique<ZEMoriginWords>(ZEMoriginWords{words[3], words[4], words[5]});
}

const ZEMstring& ZEMobject::className() const { return objectClass->name; }

const ZEMgateway& ZEMobject::classGateway() const { return objectClass->metaObject; }

const ZEMoid& ZEMobject::objectOID() {
  const ZEMoid* existing = objectOID_.load(std::memory_order_acquire);
  if (existing) return *existing;
  auto made = std::make_unique<ZEMoid>(this, emptyACL());
  return objectOID_.compare_exchange_strong(existing, made.get()) ? *made.release() : *existing;
}

int setOidForwarding(ZEMthread* /*thread*/, ZEMtype& result, const ZEMtype& gateway, const ZEMtype& method,
                     const ZEMtype& target) {
  const bool wellTyped = gateway.isOID() && method.isString() && target.isOID();
  if (wellTyped) target.asOID()->setForwarding(gateway.asOID(), method.asString());
  result = wellTyped ? 0 : -1;
  return ZEM_BUILTIN_DONE;
}
