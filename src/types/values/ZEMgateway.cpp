#include "types/values/ZEMgateway.h"

#include "types/system/lock_regions.h"

void ZEMgateway::set(const ZEMoid* gateway) {
  std::optional<ZEMoid> droppedAfterUnlocking;
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  droppedAfterUnlocking = exchangeLocked(gateway != nullptr ? std::optional(*gateway) : std::nullopt);
}

std::optional<ZEMoid> ZEMgateway::get() const {
  const ZEMregionLock lock(ZEM_REGION_OIDS);
  return oid_;
}
