#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace orbel {

/// Items by the hash of their name. An item sits at the first free key at or above its hash, so a search
/// walks the run of consecutive keys that starts there. The keys are visible outside: a class's key is
/// part of its objects' OIDs. Items are never removed.
template <typename Item>
class KeyRunTable {
 public:
  struct Entry {
    uint32_t key;
    Item* item;
  };

  /// The first item of the run from `hash` that `matches`, or null.
  template <typename Predicate>
  Item* find(uint32_t hash, Predicate matches) const {
    for (uint32_t key = hash; Item* item = at(key); ++key) {
      if (matches(*item)) return item;
    }
    return nullptr;
  }

  /// Gives the key under which the item was entered.
  uint32_t insert(uint32_t hash, Item* item) {
    uint32_t key = hash;
    while (at(key)) ++key;
    entries_.insert(lowerBound(key), Entry{key, item});
    return key;
  }

  /// Iteration is in key order.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  auto lowerBound(uint32_t key) const {
    return std::partition_point(begin(), end(), [key](const Entry& entry) { return entry.key < key; });
  }

  Item* at(uint32_t key) const {
    const auto entry = lowerBound(key);
    return entry != end() && entry->key == key ? entry->item : nullptr;
  }

  std::vector<Entry> entries_;
};

}  // namespace orbel
