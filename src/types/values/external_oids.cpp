#include "types/values/external_oids.h"

#include <iostream>

#include "types/encoding/encodeVer1.h"
#include "types/values/oid_registry.h"

namespace orbel::external_oids {
namespace {

constexpr char kNoInternalReferences[] = "Can't have internal references\n";

}  // namespace

ZEMoidStorage* findOIDStorage(const ZEMoidWords& words, const ZEMassoc* attributes,
                              ZEMoidStorage** formMatch) {
  for (ZEMoidStorage* record = newestOIDStorage(words); record != nullptr; record = record->next) {
    if (record->isInternal()) {
      std::cerr << kNoInternalReferences;
      continue;
    }
    if (formMatch != nullptr) *formMatch = record;
    if (attributes == nullptr || record->attributes()->equals(**attributes)) return record;
  }
  return nullptr;
}

std::ostream& printOIDStorageInternal(const ZEMoidStorage& /*oid*/, std::ostream& out, bool /*verbose*/) {
  return out << "OID STORAGE INTERNAL REFERENCES NOT SUPPORTED IN EXTERNAL LIBRARIES\n";
}

uint32_t convertExternalReferences(const ZEMoidWords& /*words*/, ZEMoidTarget* /*object*/) {
  std::cerr << kNoInternalReferences;
  return 0;
}

}  // namespace orbel::external_oids

std::optional<ZEMoid> ZEMoid::decodeOID(uint32_t version, const ZEMstring& source, uint64_t& position) {
  std::cerr << "ZEMoid::decodeOID\n";
  ZEMoidWords words;
  std::optional<ZEMassoc> attributes;
  if (decodeOIDForm(version, source, position, words, attributes) != 0) {
    std::cerr << "ZEMdecodeOID failed\n";
    return std::nullopt;
  }
  if (auto* record = orbel::external_oids::findOIDStorage(words, &*attributes, nullptr)) {
    return ZEMoid(orbel::shared(record));
  }
  std::cerr << "ZEMoid::decode create new OID extRef\n";
  return ZEMoid(words, *attributes);
}
