#pragma once

// Creating objects. The functions in the shape of built-ins are not registered: that is up to the program.

#include <cstdint>
#include <memory>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "types/values/ZEMoid.h"

class ZEMclass;
class ZEMthread;

/// Makes an instance and invokes "create" on it for every inheritance level, from the root up, without
/// waiting. Only the last level gets the arguments and `notify`. Gives an OID with `acl` as its attributes;
/// the object lives until its "delete" method runs.
///
/// Gives null, with nothing run, when the class cannot be resolved, a level has no "create", or the ACL
/// refuses the creator. Every pointer but `objectClass` may be null; `message` may receive the reason.
std::unique_ptr<ZEMoid> createObject(ZEMclass* objectClass, const ZEMassoc& acl, uint32_t argc,
                                     const ZEMarray& argv, const ZEMtype* replyTo = nullptr,
                                     ZEMthread* creator = nullptr, const ZEMoid* notify = nullptr,
                                     ZEMtype* message = nullptr);

/// The same for the class that findClass gives.
std::unique_ptr<ZEMoid> createObjectOfClass(uint32_t argc, const ZEMarray& argv, const ZEMassoc& acl,
                                            const ZEMstring& className, const ZEMtype* replyTo,
                                            ZEMthread* creator, const ZEMoid* notify, uint32_t version = 0,
                                            const ZEMstring* nameSpace = nullptr, ZEMtype* message = nullptr);

/// The same on behalf of a user, for a caller that has no thread.
std::unique_ptr<ZEMoid> createObjectOfClass(uint32_t argc, const ZEMarray& argv, const ZEMassoc& acl,
                                            const ZEMstring& className, const ZEMstring& userName,
                                            const ZEMstring& password, uint32_t version = 0,
                                            const ZEMstring* nameSpace = nullptr);

/// `classData` is a class name or [name space, class name, version]. Gives the new object's OID, a message
/// that says why there is none, or nil.
int QALcreateObject(ZEMthread* thread, ZEMtype& result, const ZEMtype& classData, const ZEMtype& acl,
                    const ZEMtype& arguments, const ZEMtype& replyTo, const ZEMtype& notify);

/// Makes `meta` the class's meta object, or clears it when that is no OID. Gives 0 or -1.
int QALsetClassMeta(ZEMthread* thread, ZEMtype& result, const ZEMtype& classData, const ZEMtype& meta);

/// The language's `ObjectCreator`, which is the same for every user: nil until it is set, and then
/// unchanging. The value referred to lasts for ever.
const ZEMtype& ZEMgetObjectCreatorOID(const ZEMtype& userID);

/// Gives 0, or -1 when `ObjectCreator` is set already.
int setObjectCreatorOID(ZEMthread* thread, ZEMtype& result, const ZEMtype& value);
