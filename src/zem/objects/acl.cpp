#include "zem/objects/acl.h"

#include "types/values/ZEMarray.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/objects/users.h"

int32_t noACL = 0;

namespace {

enum EntryElement : ARRAY_SUBSCRIPT_t { kAllowOthers, kMethods };

/// ACLs arrive inside decoded OIDs, so an entry can have any shape.
bool entryGrants(const ZEMtype& entry, const ZEMstring& methodName, const ZEMstring* ownName) {
  if (!entry.isArray()) return false;
  const ZEMtype& flag = entry.asArray()[kAllowOthers];
  const ZEMtype& methods = entry.asArray()[kMethods];
  const auto listed = [&](const ZEMstring& name) {
    return methods.isAssoc() && !methods.asAssoc().empty() && methods.asAssoc()->exists(name);
  };
  const bool allowOthers = orbel::kScalarKinds.contains(flag.type) && flag.isTrue();
  return allowOthers ? !listed(methodName) && !(ownName && listed(*ownName)) : listed(methodName);
}

const ZEMtype* defaultEntry(const ZEMassoc& acl, const ZEMstring& methodName) {
  ORBEL_LOG(appErr, kLogInfo, "ZEMcheckACL method=\"", methodName, "\" acl=", ZEMtype(acl));
  const ZEMtype* entry = acl->find(defaultUserName());
  if (!entry) {
    ORBEL_LOG(appErr, kLogWarning, "ZEMcheckACL:  no entry defined for default! user=", defaultUserName(),
              " acl=", ZEMtype(acl));
  }
  return entry;
}

}  // namespace

void addACLEntry(ZEMassoc& acl, const ZEMstring& userName, int32_t allowOthers, const ZEMassoc& methods) {
  acl[userName] = ZEMarray::of({static_cast<uint32_t>(allowOthers), methods});
}

std::unique_ptr<ZEMassoc> createACL(const ZEMstring& userName, int32_t allowOthers, const ZEMassoc& methods) {
  auto acl = std::make_unique<ZEMassoc>();
  addACLEntry(*acl, userName, allowOthers, methods);
  return acl;
}

bool ZEMcheckACL(const ZEMassoc& acl, const ZEMstring& methodName, const ZEMthread* thread,
                 const ZEMstring* ownName) {
  if (noACL == 1) return true;
  const ZEMtype* entry = nullptr;
  if (thread) {
    const ZEMuserRecord* user = userKeyOfThread(thread);
    if (!user) {
      ORBEL_LOG(appErr, kLogError, "NO USER SET FOR THREAD method=\"", methodName, "\"");
      return false;
    }
    entry = acl->find(user->name);
  }
  if (!entry) entry = defaultEntry(acl, methodName);
  return entry && entryGrants(*entry, methodName, ownName);
}
