// The functions with which language code makes ACLs, and OIDs that carry them. The result may be the same
// value as an argument, so each function stores it last.

#include <mutex>
#include <span>
#include <vector>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMoid.h"
#include "types/values/ZEMoidTarget.h"
#include "types/values/ZEMset.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMclass.h"
#include "zem/objects/ZEMobject.h"
#include "zem/objects/acl.h"
#include "zem/objects/users.h"
#include "zem/threads/ZEMthread.h"

namespace {

/// The flag of an entry, which says what its method list means.
constexpr int32_t kOnlyListed = 0;
constexpr int32_t kAllButListed = 1;

/// Only the keys of a method list count; `mark` is what language code sees under them.
void listName(ZEMassoc& methods, const ZEMtype& name, int32_t mark = 1) {
  if (name.isString()) methods[name.asString()] = mark;
}

void listNames(ZEMassoc& methods, const ZEMarray& names, int32_t mark = 1) {
  for (ARRAY_SUBSCRIPT_t i = 0; const ZEMtype* name = names->find(i); ++i) listName(methods, *name, mark);
}

/// Everything for the thread's user, and for all others what the flag and the set of names say.
ZEMtype aclFromSet(const ZEMthread* thread, int32_t othersFlag, const ZEMtype& methodNames) {
  const ZEMuserRecord* user = userKeyOfThread(thread);
  if (!user || !methodNames.isSet()) return {};
  ZEMassoc methods;
  for (const ZEMtype& name : methodNames.asSet()) listName(methods, name);
  const auto acl = createACL(user->name, kAllButListed, ZEMassoc());
  addACLEntry(*acl, defaultUserName(), othersFlag, methods);
  return *acl;
}

/// Everything for the user, and everything or nothing for all others.
ZEMassoc makeAllOrNothingACL(const ZEMstring& userName, int32_t othersFlag) {
  const auto acl = createACL(userName, kAllButListed, ZEMassoc());
  if (userName != defaultUserName()) addACLEntry(*acl, defaultUserName(), othersFlag, ZEMassoc());
  return *acl;
}

/// The lists that allOrNothingACL has made lately, one for each user and flag, which the OIDs of all objects
/// made with them share. Nobody can tell, since a change to a shared list copies it first, and equal lists
/// compare equal whatever their storage. Only a few are kept, since pseudo-users may be many: a user who
/// comes back after others gets a list of its own again.
class AllOrNothingLists {
 public:
  static constexpr size_t kKept = 8;

  ZEMassoc get(const ZEMstring& userName, int32_t othersFlag) {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.othersFlag == othersFlag && entry.userName == userName) return entry.acl;
    }
    if (entries_.size() == kKept) entries_.erase(entries_.begin());
    return entries_.emplace_back(userName, othersFlag, makeAllOrNothingACL(userName, othersFlag)).acl;
  }

 private:
  struct Entry {
    ZEMstring userName;
    int32_t othersFlag;
    ZEMassoc acl;
  };

  std::mutex mutex_;
  std::vector<Entry> entries_;
};

/// Never destroyed, since threads that outlive `main` may still ask.
AllOrNothingLists& allOrNothingLists = *new AllOrNothingLists;

/// Everything for the thread's user, and everything or nothing for all others.
ZEMtype allOrNothingACL(const ZEMthread* thread, int32_t othersFlag) {
  const ZEMuserRecord* user = userKeyOfThread(thread);
  if (!user) return {};
  return allOrNothingLists.get(user->name, othersFlag);
}

/// A further OID of the local object that `oid` names; nil when there is no such object. It is made to
/// be handed out, so its list is one that the object issued, wherever the OID goes.
ZEMtype withACL(const ZEMoid& oid, const ZEMassoc& acl) {
  const auto object = oid->retainTarget<ZEMoidTarget>();
  if (!object) return {};
  (*object)->issueACL(acl);
  return ZEMoid(object->storage(), acl);
}

/// The name of the method that a call of `methodName` on the object finds, which decides a name qualified by
/// its class as well; null when no class of the object has it.
const ZEMstring* methodFound(const ZEMobject* object, const ZEMstring& methodName) {
  const ZEMclass* const record = object ? object->objectClass : nullptr;
  for (uint32_t level = 0; record && level < record->tableSize(); ++level) {
    if (const ZEMmethod* method = record->classAt(level)->lookupMethod(methodName)) return &method->name;
  }
  return nullptr;
}

/// Whether the thread runs a method of the object itself, whose code may hand out any right to it.
bool runsOn(const ZEMthread* thread, const ZEMoidTarget* object) {
  if (!thread || !thread->callStack) return false;
  const ZEMtype& self = thread->getThisObject();
  return self.isOID() && self.asOID()->targetObject<ZEMoidTarget>() == object;
}

/// Whether the thread may let others invoke the method through a further OID of the object that `oid`
/// names. Others than the object itself and privileged threads only if they may invoke it themselves
/// through `oid`, so that a narrowed OID never mints a wider one.
bool mayPassOn(const ZEMthread* thread, const ZEMoid& oid, const ZEMobject* object, const ZEMstring& name) {
  if (ZEMcheckACL(oid->attributes(), name, thread, methodFound(object, name))) return true;
  ORBEL_LOG(appErr, kLogWarning, "createNewOIDthatOnlyAllowsOthers leaves out method=\"", name,
            "\", which the thread may not invoke through the OID that it was given");
  return false;
}

ZEMtype restrictedOID(const ZEMthread* thread, const ZEMoid& oid, std::span<const ZEMtype> names) {
  const auto target = oid->retainTarget<ZEMoidTarget>();
  if (!target) return {};
  const auto* const object = dynamic_cast<const ZEMobject*>(target->storage());
  const bool mayGrantAll = (thread && isPrivilegedThread(thread)) || runsOn(thread, target->storage());
  ZEMassoc methods;
  const auto offer = [&](const ZEMtype& name) {
    if (name.isString() && (mayGrantAll || mayPassOn(thread, oid, object, name.asString()))) {
      listName(methods, name);
    }
  };
  for (const ZEMtype& member : names) {
    if (member.isArray()) {
      for (ARRAY_SUBSCRIPT_t i = 0; const ZEMtype* name = member.asArray()->find(i); ++i) offer(*name);
    }
    offer(member);
  }
  ZEMassoc acl = oid->attributes();
  addACLEntry(acl, defaultUserName(), kOnlyListed, methods);
  return withACL(oid, acl);
}

}  // namespace

int createACLthatAllowsOthers(ZEMthread* thread, ZEMtype& result, const ZEMtype& methodNames) {
  result = aclFromSet(thread, kOnlyListed, methodNames);
  return ZEM_BUILTIN_DONE;
}

int createACLthatDisallowsOthers(ZEMthread* thread, ZEMtype& result, const ZEMtype& methodNames) {
  result = aclFromSet(thread, kAllButListed, methodNames);
  return ZEM_BUILTIN_DONE;
}

int makeDefaultACL(ZEMthread* thread, ZEMtype& result) {
  result = allOrNothingACL(thread, kOnlyListed);
  return ZEM_BUILTIN_DONE;
}

int makePermitEveryoneACL(ZEMthread* thread, ZEMtype& result) {
  result = allOrNothingACL(thread, kAllButListed);
  return ZEM_BUILTIN_DONE;
}

int addUserToACL(ZEMthread*, ZEMtype& result, const ZEMtype& acl, const ZEMtype& userName,
                 const ZEMtype& methods) {
  ZEMtype extended;
  if (acl.isAssoc() && userName.isString() && methods.isAssoc()) {
    extended = acl;
    addACLEntry(extended.asAssoc(), userName.asString(), kAllButListed, methods.asAssoc());
  }
  result = std::move(extended);
  return ZEM_BUILTIN_DONE;
}

int createNewOIDthatOnlyAllowsOthers(ZEMthread* thread, ZEMtype& result, const ZEMtype& oidAndNames) {
  const ZEMset members = oidAndNames.isSet() ? oidAndNames.asSet() : ZEMset();
  result = ZEMtype();
  if (members.empty()) return ZEM_BUILTIN_DONE;
  const ZEMtype& first = *members.begin();
  if (!first.isOID()) {
    ORBEL_LOG(appErr, kLogError, "NOT OID!  origOID=", first);
    return ZEM_BUILTIN_FAILED;
  }
  result = restrictedOID(thread, first.asOID(), {members.begin() + 1, members.end()});
  return ZEM_BUILTIN_DONE;
}

int createDefaultUserACL(ZEMthread*, ZEMtype& result, const ZEMtype& methodNames) {
  ZEMassoc methods = methodNames.isAssoc() ? methodNames.asAssoc() : ZEMassoc();
  if (methodNames.isArray()) listNames(methods, methodNames.asArray(), 0);
  const bool accepted = methodNames.isNil() || methodNames.isArray() || methodNames.isAssoc();
  result = accepted ? ZEMtype(*createACL(defaultUserName(), kOnlyListed, methods)) : ZEMtype();
  return ZEM_BUILTIN_DONE;
}

int createThisObjectOID(ZEMthread* thread, ZEMtype& result, const ZEMtype& acl) {
  const ZEMtype& self = thread->getThisObject();
  result = acl.isAssoc() && self.isOID() ? withACL(self.asOID(), acl.asAssoc()) : ZEMtype();
  return ZEM_BUILTIN_DONE;
}

ZEM_REGISTER_BUILTIN(createACLthatAllowsOthers);
ZEM_REGISTER_BUILTIN(createACLthatDisallowsOthers);
ZEM_REGISTER_BUILTIN(makeDefaultACL);
ZEM_REGISTER_BUILTIN(makePermitEveryoneACL);
ZEM_REGISTER_BUILTIN(addUserToACL);
ZEM_REGISTER_BUILTIN(createNewOIDthatOnlyAllowsOthers);
