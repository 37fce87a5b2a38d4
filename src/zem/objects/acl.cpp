#include "zem/objects/acl.h"

#include <array>
#include <cstdint>
#include <optional>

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

void reportDefaultEntry(const ZEMassoc& acl, const ZEMstring& methodName, bool found) {
  ORBEL_LOG(appErr, kLogInfo, "ZEMcheckACL method=\"", methodName, "\" acl=", ZEMtype(acl));
  if (!found) {
    ORBEL_LOG(appErr, kLogWarning, "ZEMcheckACL:  no entry defined for default! user=", defaultUserName(),
              " acl=", ZEMtype(acl));
  }
}

const ZEMtype* defaultEntry(const ZEMassoc& acl, const ZEMstring& methodName) {
  const ZEMtype* entry = acl->find(defaultUserName());
  reportDefaultEntry(acl, methodName, entry != nullptr);
  return entry;
}

/// What a check decided, and whether it took the default user's entry.
struct Outcome {
  bool granted;
  bool byDefault;
  bool hasDefault;
};

/// A check decided before on this kernel thread. Its list, user and method names are held, so that
/// their storages can neither change nor be freed and used again while it is remembered: a list that is
/// held is copied before any change, and so one storage always grants the same.
struct Decision : Outcome {
  bool matches(const ZEMassoc& acl, const ZEMstring* user, const ZEMstring& method,
               const ZEMstring* own) const {
    return list && list->storage() == acl.storage() && sameName(userName, user) &&
           methodName->storage() == method.storage() && sameName(ownName, own);
  }
  void remember(const ZEMassoc& acl, const ZEMstring* user, const ZEMstring& method, const ZEMstring* own,
                Outcome outcome) {
    list.emplace(acl);
    userName = user ? std::optional<ZEMstring>(*user) : std::nullopt;
    methodName.emplace(method);
    ownName = own ? std::optional<ZEMstring>(*own) : std::nullopt;
    static_cast<Outcome&>(*this) = outcome;
  }

  std::optional<ZEMassoc> list;
  std::optional<ZEMstring> userName;
  std::optional<ZEMstring> methodName;
  std::optional<ZEMstring> ownName;

 private:
  static bool sameName(const std::optional<ZEMstring>& held, const ZEMstring* name) {
    return held ? name && held->storage() == name->storage() : !name;
  }
};

/// A prime, since addresses select the entries.
constexpr size_t kRememberedDecisions = 31;

Decision& decisionFor(const ZEMassoc& acl, const ZEMstring* user, const ZEMstring& method,
                      const ZEMstring* own) {
  static thread_local std::array<Decision, kRememberedDecisions> remembered;
  const auto place = reinterpret_cast<uintptr_t>(acl.storage()) ^
                     reinterpret_cast<uintptr_t>(method.storage()) ^
                     (user ? reinterpret_cast<uintptr_t>(user->storage()) : 0) ^
                     (own ? reinterpret_cast<uintptr_t>(own->storage()) : 0);
  return remembered[(place >> 4) % kRememberedDecisions];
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
  const ZEMstring* userName = nullptr;
  if (thread) {
    const ZEMuserRecord* user = userKeyOfThread(thread);
    if (!user) {
      ORBEL_LOG(appErr, kLogError, "NO USER SET FOR THREAD method=\"", methodName, "\"");
      return false;
    }
    userName = &user->name;
  }
  Decision& decision = decisionFor(acl, userName, methodName, ownName);
  if (decision.matches(acl, userName, methodName, ownName)) {
    if (decision.byDefault) reportDefaultEntry(acl, methodName, decision.hasDefault);
    return decision.granted;
  }
  const ZEMtype* entry = userName ? acl->find(*userName) : nullptr;
  const bool byDefault = !entry;
  if (byDefault) entry = defaultEntry(acl, methodName);
  const bool granted = entry && entryGrants(*entry, methodName, ownName);
  decision.remember(acl, userName, methodName, ownName, {granted, byDefault, entry != nullptr});
  return granted;
}
