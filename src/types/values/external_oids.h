#pragma once

// The OID operations of a single-threaded program that holds no objects, such as the compiler. All
// its OIDs are external, and what would need a local object is refused. ZEMoid::decodeOID belongs
// here too; such a program passes it to ZEMsetOIDDecoder.

#include <iosfwd>

#include "types/values/ZEMoid.h"

namespace orbel::external_oids {

/// The newest external record with these words and, when they are given, these attributes.
/// `formMatch`, when given, receives the last record whose words matched.
ZEMoidStorage* findOIDStorage(const ZEMoidWords& words, const ZEMassoc* attributes,
                              ZEMoidStorage** formMatch);

/// Writes that local objects are not supported.
std::ostream& printOIDStorageInternal(const ZEMoidStorage& oid, std::ostream& out, bool verbose);

/// Reports that there can be no internal records, and converts none.
uint32_t convertExternalReferences(const ZEMoidWords& words, ZEMoidTarget* object);

}  // namespace orbel::external_oids
