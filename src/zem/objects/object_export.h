#pragma once

// An object as one byte string: the encoding of [OID, [class name, version, name space], the variables of
// each inheritance level, concurrency grants].

#include <memory>

#include "types/values/ZEMoid.h"

class ZEMthread;

/// The method `encodeObject` of Standard.Object. Replies the string, or nil when a variable has no encoding.
int encodeObject(ZEMthread* thread);

/// Rebuilds an object without running any method of it. Unless `newIdentity` is set it takes its old OID
/// words, and OIDs that named it reach it again. On failure nothing is left behind, and `status` may
/// receive ZEM_OBJECT_ALREADY_LIVES, ZEM_MALFORMED_DATA or a message about the class.
std::unique_ptr<ZEMoid> importObject(const ZEMstring& data, bool newIdentity, ZEMtype* status = nullptr);

/// In the shape of a built-in, but not registered. Gives the OID, or the status of a failed import.
int importObjectBuiltin(ZEMthread* thread, ZEMtype& result, const ZEMtype& data, const ZEMtype& newIdentity);
