#include "types/values/SlotTable.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "types/values/EntryIndex.h"
#include "types/values/SlotRuns.h"
#include "types/values/ZEMfunctions.h"

namespace orbel {
namespace {

constexpr uint32_t kLastSlot = std::numeric_limits<uint32_t>::max();

/// Probing wraps past slot 0, which ends an iteration and so can hold no entry.
uint32_t slotAfter(uint32_t slot) { return slot == kLastSlot ? 1 : slot + 1; }

/// Keys that differ in their last byte only tend to be used together, so they get neighbouring codes.
uint32_t codeOf(std::string_view key) {
  if (key.empty()) return 0;
  const size_t stem = std::hash<std::string_view>()(key.substr(0, key.size() - 1));
  return static_cast<uint32_t>(stem) + static_cast<unsigned char>(key.back());
}

}  // namespace

class SlotTable::LargeIndex {
 public:
  LargeIndex() = default;
  LargeIndex(const LargeIndex&) = delete;
  LargeIndex& operator=(const LargeIndex&) = delete;
  ~LargeIndex() {
    for (ZEMassocEntry* entry : entries_) delete entry;
  }

  ZEMassocEntry* find(std::string_view key) const {
    return entryOf(
        byKey_.find(codeOf(key), [&](uint32_t number) { return entries_[number]->key.view() == key; }));
  }

  ZEMassocEntry* at(uint32_t slot) const { return entryOf(numberAt(slot)); }

  ZEMassocEntry* after(uint32_t slot) const {
    if (ZEMassocEntry* neighbour = at(slot + 1)) return neighbour;
    const auto start = runs_.startOfRunAbove(slot);
    return start ? at(*start) : nullptr;
  }

  uint32_t firstFreeFrom(uint32_t slot) const {
    const auto end = runs_.endOfRunAt(slot);
    if (!end) return slot;
    return *end == kLastSlot ? firstFreeFrom(slotAfter(*end)) : *end + 1;
  }

  void add(ZEMassocEntry* entry) {
    const uint32_t number = unusedNumber();
    entries_[number] = entry;
    byKey_.insert(codeOf(entry->key.view()), number);
    bySlot_.insert(entry->slot, number);
    runs_.take(entry->slot);
  }

  /// Leaves the entry's slot marked as taken, since another entry may move into it.
  void drop(const ZEMassocEntry& entry) {
    const uint32_t number = numberAt(entry.slot);
    byKey_.erase(codeOf(entry.key.view()), number);
    bySlot_.erase(entry.slot, number);
    entries_[number] = nullptr;
    droppedNumbers_.push_back(number);
  }

  void move(ZEMassocEntry& entry, uint32_t hole) {
    const uint32_t number = numberAt(entry.slot);
    bySlot_.erase(entry.slot, number);
    bySlot_.insert(hole, number);
    entry.slot = hole;
  }

  void freeSlot(uint32_t slot) { runs_.free(slot); }

 private:
  ZEMassocEntry* entryOf(uint32_t number) const {
    return number != EntryIndex::kNone ? entries_[number] : nullptr;
  }

  uint32_t numberAt(uint32_t slot) const {
    return bySlot_.find(slot, [](uint32_t) { return true; });
  }

  uint32_t unusedNumber() {
    if (droppedNumbers_.empty()) {
      entries_.push_back(nullptr);
      return static_cast<uint32_t>(entries_.size() - 1);
    }
    const uint32_t number = droppedNumbers_.back();
    droppedNumbers_.pop_back();
    return number;
  }

  std::vector<ZEMassocEntry*> entries_;  ///< By number; null where one was dropped.
  std::vector<uint32_t> droppedNumbers_;
  EntryIndex byKey_;
  EntryIndex bySlot_;
  SlotRuns runs_;
};

SlotTable::~SlotTable() {
  for (ZEMassocEntry* entry : small_) delete entry;
  delete large_;
}

std::vector<ZEMassocEntry*>::const_iterator SlotTable::smallFrom(uint32_t slot) const {
  return std::partition_point(small_.begin(), small_.end(),
                              [slot](const ZEMassocEntry* entry) { return entry->slot < slot; });
}

ZEMassocEntry* SlotTable::find(std::string_view key) const {
  if (large_ != nullptr) return large_->find(key);
  const uint32_t home = ZEMhash(key);
  for (ZEMassocEntry* entry : small_) {
    if (entry->home == home && entry->key.view() == key) return entry;
  }
  return nullptr;
}

ZEMassocEntry* SlotTable::at(uint32_t slot) const {
  if (large_ != nullptr) return large_->at(slot);
  const auto found = smallFrom(slot);
  return found != small_.end() && (*found)->slot == slot ? *found : nullptr;
}

ZEMassocEntry* SlotTable::after(uint32_t slot) const {
  if (slot == kLastSlot) return nullptr;
  if (large_ != nullptr) return large_->after(slot);
  const auto found = smallFrom(slot + 1);
  return found != small_.end() ? *found : nullptr;
}

uint32_t SlotTable::firstFreeFrom(uint32_t slot) const {
  if (large_ != nullptr) return large_->firstFreeFrom(slot);
  for (auto taken = smallFrom(slot); taken != small_.end() && (*taken)->slot == slot; ++taken, ++slot) {
    if (slot == kLastSlot) return firstFreeFrom(slotAfter(slot));
  }
  return slot;
}

ZEMassocEntry& SlotTable::insert(ZEMstring key) {
  const uint32_t home = ZEMhash(key);
  return adopt(new ZEMassocEntry{std::move(key), {}, firstFreeFrom(home), home});
}

void SlotTable::insertCopy(const ZEMassocEntry& entry) { adopt(new ZEMassocEntry(entry)); }

ZEMassocEntry& SlotTable::adopt(ZEMassocEntry* entry) {
  if (small_.size() == kSmallLimit) {
    large_ = new LargeIndex;
    for (ZEMassocEntry* earlier : std::exchange(small_, {})) large_->add(earlier);
  }
  if (large_ != nullptr) {
    large_->add(entry);
  } else {
    if (small_.empty()) small_.reserve(kFirstCapacity);
    small_.insert(smallFrom(entry->slot), entry);
  }
  ++size_;
  return *entry;
}

void SlotTable::moveToHole(ZEMassocEntry& entry, uint32_t hole) {
  if (large_ != nullptr) {
    large_->move(entry, hole);
    return;
  }
  small_.erase(smallFrom(entry.slot));
  entry.slot = hole;
  small_.insert(smallFrom(hole), &entry);
}

void SlotTable::remove(ZEMassocEntry& entry) {
  const std::unique_ptr<ZEMassocEntry> removed(&entry);
  --size_;
  if (large_ != nullptr) {
    large_->drop(entry);
  } else {
    small_.erase(smallFrom(entry.slot));
  }

  uint32_t hole = entry.slot;
  for (uint32_t slot = slotAfter(hole); ZEMassocEntry* follower = at(slot); slot = slotAfter(slot)) {
    // The differences wrap, as probing does.
    const bool probedPastHole = slot - follower->home >= slot - hole;
    if (probedPastHole) moveToHole(*follower, std::exchange(hole, slot));
  }
  if (large_ != nullptr) large_->freeSlot(hole);
}

}  // namespace orbel
