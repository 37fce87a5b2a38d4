#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "types/values/ZEMstring.h"
#include "types/values/ZEMtype.h"

/// One entry of an assoc. It keeps its address for as long as it exists, though its slot may change.
struct ZEMassocEntry {
  ZEMstring key;
  ZEMtype value;
  uint32_t slot;
  uint32_t home;  ///< ZEMhash of the key.
};

namespace orbel {

/// Owns the entries of an assoc and knows the slot of each.
///
/// An entry sits at the first slot that was free, counting up from its home and skipping slot 0. The
/// hash clusters so badly that probing slot by slot would take quadratic time, so a large table indexes
/// its keys, its slots and its runs of taken slots; a small one is a vector in slot order.
class SlotTable {
 public:
  SlotTable() = default;
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;
  ~SlotTable();

  size_t size() const { return size_; }

  // Each of these gives null when there is no such entry.
  ZEMassocEntry* find(std::string_view key) const;
  ZEMassocEntry* at(uint32_t slot) const;
  /// The entry at the lowest slot above `slot`.
  ZEMassocEntry* after(uint32_t slot) const;

  /// Adds a nil entry for a key that has none.
  ZEMassocEntry& insert(ZEMstring key);
  /// Adds a copy of another table's entry, at the same slot.
  void insertCopy(const ZEMassocEntry& entry);
  /// Destroys the entry and moves back those that had probed past it.
  void remove(ZEMassocEntry& entry);

 private:
  class LargeIndex;

  /// The most entries for which a scan beats the indexes.
  static constexpr size_t kSmallLimit = 32;
  static constexpr size_t kFirstCapacity = 8;

  std::vector<ZEMassocEntry*>::const_iterator smallFrom(uint32_t slot) const;
  uint32_t firstFreeFrom(uint32_t slot) const;
  ZEMassocEntry& adopt(ZEMassocEntry* entry);
  void moveToHole(ZEMassocEntry& entry, uint32_t hole);

  size_t size_ = 0;
  std::vector<ZEMassocEntry*> small_;
  LargeIndex* large_ = nullptr;
};

}  // namespace orbel
