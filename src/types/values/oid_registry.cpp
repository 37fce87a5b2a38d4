#include "types/values/oid_registry.h"

#include <iostream>
#include <string_view>
#include <unordered_map>

#include "types/values/ZEMoidTarget.h"
#include "types/values/oid_representations.h"
#include "utils/base/Immortal.h"

ZEM_DEFINE_COUNTER(totalOIDsCreated);
ZEM_DEFINE_COUNTER(totalOIDsDeleted);

namespace {

struct WordsHash {
  size_t operator()(const ZEMoidWords& words) const {
    return std::hash<std::string_view>()({reinterpret_cast<const char*>(words.data()), sizeof words});
  }
};

/// The newest record of each six-word form.
auto& oidRegistry() {
  static orbel::Immortal<std::unordered_map<ZEMoidWords, ZEMoidStorage*, WordsHash>> registry;
  return registry.value;
}

bool isDying(const ZEMoidStorage& record) {
  const auto* const object = record.targetObject<ZEMoidTarget>();
  return record.referenceCount() == 0 || (object != nullptr && object->referenceCount() == 0);
}

std::nullptr_t refuse(const char* report) {
  std::cerr << report << '\n';
  return nullptr;
}

}  // namespace

void registerOIDStorage(ZEMoidStorage* record) {
  totalOIDsCreated().increment();
  record->prev = nullptr;
  record->next = std::exchange(oidRegistry()[record->words()], record);
  if (record->next != nullptr) record->next->prev = record;
}

void unregisterOIDStorage(ZEMoidStorage* record) {
  totalOIDsDeleted().increment();
  if (record->next != nullptr) record->next->prev = record->prev;
  if (record->prev != nullptr) {
    record->prev->next = record->next;
  } else if (record->next != nullptr) {
    oidRegistry()[record->words()] = record->next;
  } else {
    oidRegistry().erase(record->words());
  }
}

ZEMoidStorage* orbel::newestOIDStorage(const ZEMoidWords& words) {
  const auto found = oidRegistry().find(words);
  return found != oidRegistry().end() ? found->second : nullptr;
}

ZEMoidStorage* findOIDStorage(const ZEMoidWords& words, const ZEMassoc* attributes, ZEMoidStorage** formMatch,
                              bool skipInternal) {
  if (formMatch != nullptr) *formMatch = nullptr;
  for (ZEMoidStorage* record = orbel::newestOIDStorage(words); record != nullptr; record = record->next) {
    const bool ownRecord = record->isInternal() || record->standing() == ZEMoidStorage::Standing::Checked;
    if ((skipInternal && ownRecord) || isDying(*record)) continue;
    if (formMatch != nullptr) *formMatch = record;
    if (attributes == nullptr) break;
    if (record->attributes()->equals(**attributes)) return record;
  }
  return nullptr;
}

ZEMoidStorage* findInternalOIDStorage(const ZEMoidWords& words, const ZEMassoc* attributes) {
  for (ZEMoidStorage* record = orbel::newestOIDStorage(words); record != nullptr; record = record->next) {
    if (!record->isInternal() || isDying(*record)) continue;
    if (attributes == nullptr || record->attributes()->equals(**attributes)) return record;
  }
  return nullptr;
}

std::unique_ptr<ZEMoidStorageBase> convertInternalToExternal(ZEMoidStorage* record, const ZEMoidWords& words,
                                                             ZEMoidStorageInternal* representation) {
  if (&record->representation() != representation) {
    return refuse("convertInternalToExternal:  not same oidStorageInternal");
  }
  if (!record->isInternal()) return refuse("convertInternalToExternal:  not internal");
  // The record stops naming the object before it leaves the object's list: a record that names an object
  // is always in its list, which the object's destructor relies on when it finds the list empty.
  auto previous =
      record->exchangeRepresentation(std::make_unique<ZEMoidStorageExternal>(words, record->attributes()));
  representation->unlinkFromObject();
  return previous;
}

std::unique_ptr<ZEMoidStorageBase> convertExternalToInternal(ZEMoidStorage* record, ZEMoidTarget* object) {
  if (record->isInternal()) return refuse("convertExternalToInternal:  not external");
  return record->exchangeRepresentation(
      std::make_unique<ZEMoidStorageInternal>(object, record->words(), record->attributes()));
}
