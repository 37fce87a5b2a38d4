#pragma once

// Access-control lists. An ACL is an assoc from user name to [allowOthers, assoc keyed by method names]:
// [0, names] grants exactly those methods and [1, names] all but those. The entry "defaultUser" serves
// everyone without an entry. An ACL travels in an OID, so access belongs to the reference, not the object.

#include <cstdint>
#include <memory>

#include "types/values/ZEMassoc.h"

class ZEMthread;

/// 1 grants everything to everyone. Set by the boot option "noACL", before any thread runs.
extern int32_t noACL;

/// Adds or replaces the user's entry.
void addACLEntry(ZEMassoc& acl, const ZEMstring& userName, int32_t allowOthers, const ZEMassoc& methods);

/// An ACL of one entry.
std::unique_ptr<ZEMassoc> createACL(const ZEMstring& userName, int32_t allowOthers, const ZEMassoc& methods);

/// Whether the thread's user, or the default user when `thread` is null, may invoke the method. `ownName`
/// is the name of the method that a lookup of `methodName` found: an entry that forbids it forbids the
/// qualified name too.
[[nodiscard]] bool ZEMcheckACL(const ZEMassoc& acl, const ZEMstring& methodName, const ZEMthread* thread,
                               const ZEMstring* ownName = nullptr);

// Built-ins. Each gives nil for an argument of the wrong kind, and those that name the calling user also
// when the thread has none.

/// The calling user may invoke everything, and others only the methods in the set.
int createACLthatAllowsOthers(ZEMthread* thread, ZEMtype& result, const ZEMtype& methodNames);

/// The calling user may invoke everything, and others all but the methods in the set.
int createACLthatDisallowsOthers(ZEMthread* thread, ZEMtype& result, const ZEMtype& methodNames);

/// The calling user may invoke everything, and others nothing.
int makeDefaultACL(ZEMthread* thread, ZEMtype& result);

int makePermitEveryoneACL(ZEMthread* thread, ZEMtype& result);

/// A copy of `acl` under which the user may invoke all but the methods that are keys of `methods`.
int addUserToACL(ZEMthread* thread, ZEMtype& result, const ZEMtype& acl, const ZEMtype& userName,
                 const ZEMtype& methods);

/// From a set of a local OID and then names or arrays of names: a further OID of that object, through
/// which users without an entry may invoke only those methods.
int createNewOIDthatOnlyAllowsOthers(ZEMthread* thread, ZEMtype& result, const ZEMtype& oidAndNames);

/// Not registered. An ACL that grants everyone the methods named by an array or an assoc, or none for nil.
int createDefaultUserACL(ZEMthread* thread, ZEMtype& result, const ZEMtype& methodNames);

/// Not registered. A further OID, with the given ACL, of the object on which the thread runs.
int createThisObjectOID(ZEMthread* thread, ZEMtype& result, const ZEMtype& acl);
