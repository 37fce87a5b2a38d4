#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <vector>

#include "types/values/ZEMreferenceToData.h"
#include "types/values/ZEMtype.h"

/// Values in the order of their addition, duplicates included. A change may move the members.
class ZEMsetStorage final : public ZEMreferenceCount {
 public:
  ZEMsetStorage* deepCopy() const override;

  size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  const ZEMtype* begin() const { return members_.data(); }
  const ZEMtype* end() const { return begin() + size(); }

  bool contains(const ZEMtype& value) const;
  /// Equal members, position by position. A value that is not a set (a pointer is not) is unequal.
  bool equals(const ZEMsetStorage& other) const;
  /// The answer of equals where one storage or the sizes give it; none where the members must.
  std::optional<bool> equalAtOnce(const ZEMsetStorage& other) const;
  bool equals(const ZEMtype& value) const;
  bool differs(const ZEMtype& value) const { return !equals(value); }

  // Changes, for a storage that is unique.
  ZEMsetStorage& add(ZEMtype value);
  /// Removes the first equal member.
  ZEMsetStorage& remove(const ZEMtype& value);
  /// Adds the members of a set, or any other value itself.
  ZEMsetStorage& addAll(const ZEMtype& value);
  /// Keeps the members that are in the given set. Any other value changes nothing.
  ZEMsetStorage& retainAll(const ZEMtype& value);

 private:
  std::vector<ZEMtype> members_;
};

/// The holder of a set, with the cursor of the language's loops. A copy starts at the first member.
class ZEMset : public ZEMreferenceToData<ZEMsetStorage> {
 public:
  using ZEMreferenceToData::ZEMreferenceToData;
  ZEMset() : ZEMreferenceToData(new ZEMsetStorage) {}
  ZEMset(const ZEMset& other) : ZEMreferenceToData(other) {}
  ZEMset& operator=(const ZEMset& other) {
    ZEMreferenceToData::operator=(other);
    first();
    return *this;
  }
  static ZEMset of(std::initializer_list<ZEMtype> members);

  size_t size() const { return storage()->size(); }
  bool empty() const { return storage()->empty(); }
  /// These leave the cursor alone.
  const ZEMtype* begin() const { return storage()->begin(); }
  const ZEMtype* end() const { return storage()->end(); }

  /// Sets the cursor to the first member. Generated code uses the second name.
  void first() { cursor_ = 0; }
  void resetIterator() { first(); }
  /// The member at the cursor, which advances; null at the end.
  const ZEMtype* next() { return cursor_ < size() ? begin() + cursor_++ : nullptr; }

  /// The storage, unique and ready to be changed; the cursor starts again.
  ZEMsetStorage& edit() {
    first();
    return makeUnique();
  }

  /// A new set with one more member, or without the first equal one.
  ZEMset setPlusElement(const ZEMtype& element) const;
  ZEMset setMinusElement(const ZEMtype& element) const;

 private:
  size_t cursor_ = 0;
};
