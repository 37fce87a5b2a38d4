#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>

#include "types/values/StableCells.h"
#include "types/values/ZEMreferenceToData.h"
#include "types/values/ZEMtype.h"

/// A sparse array: elements at any 64-bit indexes, in index order. An element keeps its address for as
/// long as it exists. The run of elements from index 0 upward is reached in constant time, the others in
/// logarithmic time.
class ZEMarrayStorage final : public ZEMreferenceCount {
 public:
  struct Element {
    ARRAY_SUBSCRIPT_t index;
    const ZEMtype& value;
  };

  /// For `for (const auto& [index, value] : storage)`.
  class Iterator {
   public:
    Element operator*() const { return {index_, *cell_}; }
    Iterator& operator++() { return *this = storage_->after(index_); }
    bool operator==(const Iterator& other) const { return cell_ == other.cell_; }

   private:
    friend class ZEMarrayStorage;
    Iterator(const ZEMarrayStorage* storage, ARRAY_SUBSCRIPT_t index, const ZEMtype* cell)
        : storage_(storage), index_(index), cell_(cell) {}

    const ZEMarrayStorage* storage_;
    ARRAY_SUBSCRIPT_t index_;
    const ZEMtype* cell_;
  };

  ZEMarrayStorage() = default;
  ~ZEMarrayStorage() override;
  ZEMarrayStorage* deepCopy() const override;

  size_t size() const { return denseCount_ + (sparse_ != nullptr ? sparseCount() : 0); }
  bool empty() const { return size() == 0; }

  /// Null when the index is not used.
  const ZEMtype* find(ARRAY_SUBSCRIPT_t index) const {
    return index < denseCount_ ? &cells_[index] : findSparse(index);
  }
  bool elementExists(ARRAY_SUBSCRIPT_t index) const { return find(index) != nullptr; }
  /// Nil when the index is not used.
  const ZEMtype& elementForRead(ARRAY_SUBSCRIPT_t index) const {
    const ZEMtype* cell = find(index);
    return cell != nullptr ? *cell : sharedNilValue;
  }

  /// The nearest used index above, or 0 when there is none.
  ARRAY_SUBSCRIPT_t nextIndex(ARRAY_SUBSCRIPT_t index) const { return after(index).index_; }
  /// The nearest used index below, or 0 when there is none. From 0, the largest used index.
  ARRAY_SUBSCRIPT_t previousIndex(ARRAY_SUBSCRIPT_t index) const;

  Iterator begin() const {
    const ZEMtype* first = find(0);
    return first != nullptr ? Iterator(this, 0, first) : after(0);
  }
  Iterator end() const { return {this, 0, nullptr}; }

  /// The same indexes with equal elements.
  bool equals(const ZEMarrayStorage& other) const;
  /// The answer of equals where one storage or the sizes give it; none where the elements must.
  std::optional<bool> equalAtOnce(const ZEMarrayStorage& other) const;
  bool differs(const ZEMarrayStorage& other) const { return !equals(other); }

  // Changes, for a storage that is unique.
  /// Inserts a nil element when the index is not used.
  ZEMtype& elementForWrite(ARRAY_SUBSCRIPT_t index) {
    if (index < denseCount_) return cells_[index];
    return index == denseCount_ && sparse_ == nullptr ? growDense() : findOrInsertSparse(index);
  }
  /// False when the index was not used.
  bool removeElement(ARRAY_SUBSCRIPT_t index);

 private:
  struct SparseElements;

  Iterator after(ARRAY_SUBSCRIPT_t index) const {
    if (index < denseCount_ && index + 1 < denseCount_) return {this, index + 1, &cells_[index + 1]};
    return sparse_ != nullptr ? sparseAfter(index) : end();
  }
  ZEMtype& growDense() {
    ZEMtype& cell = cells_.append();
    ++denseCount_;
    return cell;
  }
  size_t sparseCount() const;
  const ZEMtype* findSparse(ARRAY_SUBSCRIPT_t index) const;
  Iterator sparseAfter(ARRAY_SUBSCRIPT_t index) const;
  ZEMtype& findOrInsertSparse(ARRAY_SUBSCRIPT_t index);
  SparseElements& sparse();
  void cutDenseAt(size_t index);

  /// Indexes below denseCount_ are all used and lie in cells_; every other element is in sparse_.
  size_t denseCount_ = 0;
  SparseElements* sparse_ = nullptr;
  orbel::StableCells cells_;
};

/// The holder of an array.
class ZEMarray : public ZEMreferenceToData<ZEMarrayStorage> {
 public:
  using ARRAY_SUBSCRIPT_t = ::ARRAY_SUBSCRIPT_t;

  using ZEMreferenceToData::ZEMreferenceToData;
  ZEMarray() : ZEMreferenceToData(new ZEMarrayStorage) {}
  /// The elements at indexes 0, 1, 2 and on.
  static ZEMarray of(std::initializer_list<ZEMtype> elements);

  size_t size() const { return storage()->size(); }
  bool empty() const { return storage()->empty(); }
  ZEMarrayStorage::Iterator begin() const { return storage()->begin(); }
  ZEMarrayStorage::Iterator end() const { return storage()->end(); }

  const ZEMtype& operator[](ARRAY_SUBSCRIPT_t index) const { return storage()->elementForRead(index); }
  /// Makes the storage unique and inserts a missing element.
  ZEMtype& operator[](ARRAY_SUBSCRIPT_t index) { return makeUnique().elementForWrite(index); }
  /// Stores at index size(), which is the end of an array that has no gaps.
  void append(ZEMtype element) { (*this)[size()] = std::move(element); }
};
