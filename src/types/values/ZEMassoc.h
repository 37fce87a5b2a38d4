#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "types/values/SlotTable.h"
#include "types/values/ZEMfunctions.h"
#include "types/values/ZEMreferenceToData.h"
#include "types/values/ZEMtype.h"

/// Values by string key; the kind of a key is ignored. Each entry sits at a 32-bit slot that follows from
/// ZEMhash of its key. Slots are visible: they give the order of iteration, printing and encoding. No
/// entry has slot 0. A value keeps its address for as long as its entry exists.
class ZEMassocStorage final : public ZEMreferenceCount {
 public:
  /// For `for (const ZEMassocEntry& entry : storage)`, in slot order.
  class Iterator {
   public:
    Iterator(const orbel::SlotTable& table, const ZEMassocEntry* entry) : table_(&table), entry_(entry) {}
    const ZEMassocEntry& operator*() const { return *entry_; }
    const ZEMassocEntry* operator->() const { return entry_; }
    Iterator& operator++() {
      entry_ = table_->after(entry_->slot);
      return *this;
    }
    bool operator==(const Iterator& other) const { return entry_ == other.entry_; }

   private:
    const orbel::SlotTable* table_;
    const ZEMassocEntry* entry_;
  };

  ZEMassocStorage* deepCopy() const override;

  size_t size() const { return table_.size(); }
  bool empty() const { return size() == 0; }
  Iterator begin() const { return {table_, table_.after(0)}; }
  Iterator end() const { return {table_, nullptr}; }

  /// Null when the key is absent.
  const ZEMtype* find(std::string_view key) const;
  const ZEMtype* find(const ZEMstring& key) const { return find(key.view()); }
  /// Nil when the key is absent.
  const ZEMtype& lookup(std::string_view key) const;
  const ZEMtype& lookup(const ZEMstring& key) const { return lookup(key.view()); }
  bool exists(std::string_view key) const { return find(key) != nullptr; }
  bool exists(const ZEMstring& key) const { return exists(key.view()); }

  bool slotExists(uint32_t slot) const { return table_.at(slot) != nullptr; }
  /// The nearest taken slot above, or 0 when there is none.
  uint32_t nextSlot(uint32_t slot) const;
  /// The unset string for a free slot.
  const ZEMstring& keyAtSlot(uint32_t slot) const;
  /// A free slot is reported on standard error and gives nil.
  const ZEMtype& valueAtSlotReadOnly(uint32_t slot) const;

  /// The same keys with equal values, whatever their slots.
  bool equals(const ZEMassocStorage& other) const;
  bool differs(const ZEMassocStorage& other) const { return !equals(other); }

  // Changes, for a storage that is unique.
  /// Inserts a nil entry when the key is absent.
  ZEMtype& entryForKey(const ZEMstring& key);
  ZEMtype& entryForKey(std::string_view key);
  /// A free slot is reported on standard error and gives a nil cell that belongs to no entry.
  ZEMtype& valueAtSlot(uint32_t slot);
  /// False when there was no such entry. Other entries may move to lower slots.
  bool removeKey(std::string_view key);
  bool removeKey(const ZEMstring& key) { return removeKey(key.view()); }
  /// Removes keyAtSlot(slot), which for a free slot is the empty key.
  bool removeSlot(uint32_t slot) { return removeKey(keyAtSlot(slot)); }

 private:
  orbel::SlotTable table_;
  ZEMtype scratch_;
};

/// The holder of an assoc.
class ZEMassoc : public ZEMreferenceToData<ZEMassocStorage> {
 public:
  using ZEMreferenceToData::ZEMreferenceToData;
  ZEMassoc() : ZEMreferenceToData(new ZEMassocStorage) {}

  size_t size() const { return storage()->size(); }
  bool empty() const { return storage()->empty(); }
  ZEMassocStorage::Iterator begin() const { return storage()->begin(); }
  ZEMassocStorage::Iterator end() const { return storage()->end(); }

  const ZEMtype& operator[](std::string_view key) const { return storage()->lookup(key); }
  const ZEMtype& operator[](const ZEMstring& key) const { return storage()->lookup(key); }
  /// Make the storage unique and insert a missing entry.
  ZEMtype& operator[](std::string_view key) { return makeUnique().entryForKey(key); }
  ZEMtype& operator[](const ZEMstring& key) { return makeUnique().entryForKey(key); }
};
