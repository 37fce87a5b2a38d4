#include "types/values/ZEMassoc.h"

#include <cstdio>

#include "types/operators/comparison.h"
#include "types/values/ZEMprofileRecord.h"

namespace {

ZEM_DEFINE_COUNTER(totalAssocDeepCopies);
ZEM_DEFINE_COUNTER(totalAssocFastCompares);

}  // namespace

ZEMassocStorage* ZEMassocStorage::deepCopy() const {
  totalAssocDeepCopies().increment();
  auto* copy = new ZEMassocStorage;
  for (const ZEMassocEntry& entry : *this) copy->table_.insertCopy(entry);
  return copy;
}

const ZEMtype* ZEMassocStorage::find(ZEMassocKey key) const {
  const ZEMassocEntry* entry = table_.find(key.view());
  return entry != nullptr ? &entry->value : nullptr;
}

const ZEMtype& ZEMassocStorage::lookup(ZEMassocKey key) const {
  const ZEMtype* value = find(key);
  return value != nullptr ? *value : sharedNilValue;
}

uint32_t ZEMassocStorage::nextSlot(uint32_t slot) const {
  const ZEMassocEntry* entry = table_.after(slot);
  return entry != nullptr ? entry->slot : 0;
}

const ZEMstring& ZEMassocStorage::keyAtSlot(uint32_t slot) const {
  const ZEMassocEntry* entry = table_.at(slot);
  return entry != nullptr ? entry->key : ZEMstring::unset();
}

const ZEMtype& ZEMassocStorage::valueAtSlotReadOnly(uint32_t slot) const {
  if (const ZEMassocEntry* entry = table_.at(slot)) return entry->value;
  std::fprintf(stderr, "UNDEFINED ro uint32_t INDEX IN ASSOC ARRAY = %u\n", slot);
  return sharedNilValue;
}

ZEMtype& ZEMassocStorage::valueAtSlot(uint32_t slot) {
  if (ZEMassocEntry* entry = table_.at(slot)) return entry->value;
  std::fprintf(stderr, "UNDEFINED uint32_t INDEX IN ASSOC ARRAY = %u\n", slot);
  scratch_.releaseValue();
  return scratch_;
}

std::optional<bool> ZEMassocStorage::equalAtOnce(const ZEMassocStorage& other) const {
  if (this == &other) return true;
  if (size() != other.size() || empty()) {
    totalAssocFastCompares().increment();
    return size() == other.size();
  }
  return std::nullopt;
}

bool ZEMassocStorage::equals(const ZEMassocStorage& other) const {
  const std::optional<bool> known = equalAtOnce(other);
  return known ? *known : orbel::equalContents(ZEM_ASSOC, *this, other);
}

ZEMtype& ZEMassocStorage::entryForKey(ZEMassocKey key) {
  ZEMassocEntry* entry = table_.find(key.view());
  return entry != nullptr ? entry->value : table_.insert(key.toString()).value;
}

bool ZEMassocStorage::removeKey(ZEMassocKey key) {
  ZEMassocEntry* entry = table_.find(key.view());
  if (entry == nullptr) return false;
  table_.remove(*entry);
  return true;
}
