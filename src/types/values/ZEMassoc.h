#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/values/SlotTable.h"
#include "types/values/ZEMfunctions.h"
#include "types/values/ZEMreferenceToData.h"
#include "types/values/ZEMtype.h"

/// A key argument in any form of text. A new entry shares the storage of a ZEMstring and copies the others.
class ZEMassocKey {
 public:
  ZEMassocKey(const ZEMstring& string) : text_(string.view()), string_(&string) {}
  ZEMassocKey(std::string_view text) : text_(text) {}
  ZEMassocKey(const std::string& text) : text_(text) {}
  ZEMassocKey(const char* text) : text_(text) {}

  std::string_view view() const { return text_; }
  ZEMstring toString() const { return string_ != nullptr ? *string_ : ZEMstring(text_); }

 private:
  std::string_view text_;
  const ZEMstring* string_ = nullptr;
};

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
  const ZEMtype* find(ZEMassocKey key) const;
  /// Nil when the key is absent.
  const ZEMtype& lookup(ZEMassocKey key) const;
  bool exists(ZEMassocKey key) const { return find(key) != nullptr; }

  bool slotExists(uint32_t slot) const { return table_.at(slot) != nullptr; }
  /// The nearest taken slot above, or 0 when there is none.
  uint32_t nextSlot(uint32_t slot) const;
  /// The unset string for a free slot.
  const ZEMstring& keyAtSlot(uint32_t slot) const;
  /// A free slot is reported on standard error and gives nil.
  const ZEMtype& valueAtSlotReadOnly(uint32_t slot) const;

  /// The same keys with equal values, whatever their slots.
  bool equals(const ZEMassocStorage& other) const;
  /// The answer of equals where one storage or the sizes give it; none where the entries must.
  std::optional<bool> equalAtOnce(const ZEMassocStorage& other) const;
  bool differs(const ZEMassocStorage& other) const { return !equals(other); }

  // Changes, for a storage that is unique.
  /// Inserts a nil entry when the key is absent.
  ZEMtype& entryForKey(ZEMassocKey key);
  /// A free slot is reported on standard error and gives a nil cell that belongs to no entry.
  ZEMtype& valueAtSlot(uint32_t slot);
  /// False when there was no such entry. Other entries may move to lower slots.
  bool removeKey(ZEMassocKey key);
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

  const ZEMtype& operator[](ZEMassocKey key) const { return storage()->lookup(key); }
  /// Makes the storage unique and inserts a missing entry.
  ZEMtype& operator[](ZEMassocKey key) { return makeUnique().entryForKey(key); }
};
