#include "types/system/sort_values.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "types/system/text_utilities.h"
#include "types/values.h"

namespace {

struct SortRecord {
  uint64_t position;     ///< The array index or assoc slot.
  const ZEMstring* key;  ///< Null unless the order is by keys.
  const ZEMtype* value;
  bool ignoreCase;
};

int compareRecords(const void* first, const void* second) {
  const auto& a = *static_cast<const SortRecord*>(first);
  const auto& b = *static_cast<const SortRecord*>(second);
  if (a.key != nullptr) {
    if (a.ignoreCase) return ZEMcompareIgnoringCase(*a.key, *b.key);
    return *a.key < *b.key ? -1 : 1;
  }
  if (a.ignoreCase && a.value->isString() && b.value->isString()) {
    return ZEMcompareIgnoringCase(a.value->asString(), b.value->asString());
  }
  if (*a.value == *b.value) return 0;
  return *a.value < *b.value ? -1 : 1;
}

std::vector<SortRecord> recordsOf(const ZEMtype& container, int flags) {
  const bool ignoreCase = (flags & ZEM_SORT_IGNORE_CASE) != 0;
  std::vector<SortRecord> records;
  if (container.isArray()) {
    for (const auto& [index, value] : container.asArray())
      records.push_back({index, nullptr, &value, ignoreCase});
  } else if (container.isAssoc()) {
    for (const ZEMassocEntry& entry : container.asAssoc()) {
      records.push_back(
          {entry.slot, flags & ZEM_SORT_BY_KEYS ? &entry.key : nullptr, &entry.value, ignoreCase});
    }
  }
  return records;
}

}  // namespace

int ZEMsortValues(ZEMtype& result, const ZEMtype& container, int flags) {
  std::vector<SortRecord> records = recordsOf(container.target(), flags);
  // Mixed kinds and NaNs have no strict weak order, with which std::sort could leave the array.
  if (!records.empty()) std::qsort(records.data(), records.size(), sizeof(SortRecord), compareRecords);
  if (flags & ZEM_SORT_DESCENDING) std::reverse(records.begin(), records.end());

  ZEMarray order;
  for (const SortRecord& record : records) order.append(record.position);
  result = std::move(order);
  return static_cast<int>(records.size());
}
