#pragma once

// The registry of all OID records of the process, indexed by their six words, and the changes of a
// record's kind. The caller of every function here holds lock region 2, so that a search and what
// follows from it are one step. Dropping the last reference on a record takes that region too: keep
// whatever these functions return until it is released.

#include <memory>
#include <optional>

#include "types/values/ZEMoid.h"
#include "types/values/ZEMprofileRecord.h"

class ZEMoidStorageInternal;

/// Count the records that enter and leave the registry. Reading them needs no lock.
ZEMeventCounter& totalOIDsCreated();
ZEMeventCounter& totalOIDsDeleted();

void registerOIDStorage(ZEMoidStorage* record);
void unregisterOIDStorage(ZEMoidStorage* record);

/// Searches the records of these words from the newest to the oldest for one with equal attributes,
/// passing over dying records and those of dying objects, and with `skipInternal` those that name an
/// object of this process or are Checked, as the process made them for one. `formMatch`, when given,
/// receives the last record looked at. Without `attributes` that is the newest one, and the result is
/// null.
ZEMoidStorage* findOIDStorage(const ZEMoidWords& words, const ZEMassoc* attributes, ZEMoidStorage** formMatch,
                              bool skipInternal);

/// The newest record of these words that names a living object of this process, passing over dying
/// records; with `attributes`, the newest such record with equal ones.
ZEMoidStorage* findInternalOIDStorage(const ZEMoidWords& words, const ZEMassoc* attributes);

/// The conversions return the old representation. When the record is not of the kind expected they
/// report that on standard error, change nothing and return null.
[[nodiscard]] std::unique_ptr<ZEMoidStorageBase> convertInternalToExternal(
    ZEMoidStorage* record, const ZEMoidWords& words, ZEMoidStorageInternal* representation);
[[nodiscard]] std::unique_ptr<ZEMoidStorageBase> convertExternalToInternal(ZEMoidStorage* record,
                                                                           ZEMoidTarget* object);

namespace orbel {

/// The newest record of these words, dying or not; older ones follow through `next`.
ZEMoidStorage* newestOIDStorage(const ZEMoidWords& words);

}  // namespace orbel
