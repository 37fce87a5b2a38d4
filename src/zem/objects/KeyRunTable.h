#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>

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
    uint32_t key = hash;
    for (auto entry = items_.find(key); entry != items_.end();) {
      if (matches(*entry->second)) return entry->second;
      ++key;  // past the last key, the run goes on at 0
      if (++entry == items_.end() || entry->first != key) entry = items_.find(key);
    }
    return nullptr;
  }

  /// Gives the key under which the item was entered.
  uint32_t insert(uint32_t hash, Item* item) {
    const uint32_t key = firstFreeKey(hash);
    items_.emplace(key, item);
    beyond_[key] = key + 1;
    return key;
  }

  /// Iteration is in key order.
  struct Iterator {
    typename std::map<uint32_t, Item*>::const_iterator at;
    Entry operator*() const { return {at->first, at->second}; }
    Iterator& operator++() {
      ++at;
      return *this;
    }
    bool operator==(const Iterator&) const = default;
  };
  Iterator begin() const { return {items_.begin()}; }
  Iterator end() const { return {items_.end()}; }

 private:
  /// Follows the keys held from `key` on. Each held key points at a later key of its run, and a walk
  /// points every key that it passes at the free key found, so that runs cost a few steps however long.
  uint32_t firstFreeKey(uint32_t key) {
    uint32_t free = key;
    for (auto held = beyond_.find(free); held != beyond_.end(); held = beyond_.find(free))
      free = held->second;
    while (key != free) {
      uint32_t& next = beyond_.find(key)->second;
      key = next;
      next = free;
    }
    return free;
  }

  std::map<uint32_t, Item*> items_;
  std::unordered_map<uint32_t, uint32_t> beyond_;  ///< of each key held, a later one of its run
};

}  // namespace orbel
