#include "types/values/ZEMarray.h"

#include <iterator>
#include <map>

#include "types/operators/comparison.h"
#include "types/values/ZEMprofileRecord.h"

namespace {

ZEM_DEFINE_COUNTER(totalArrayDeepCopies);
ZEM_DEFINE_COUNTER(totalArrayFastCompares);

/// An element outside the dense run. One that a removal cut off from the run stays in its old cell.
struct SparseElement {
  ZEMtype own;
  ZEMtype* cell = &own;
};

}  // namespace

struct ZEMarrayStorage::SparseElements : std::map<ARRAY_SUBSCRIPT_t, SparseElement> {};

ZEMarrayStorage::~ZEMarrayStorage() { delete sparse_; }

ZEMarrayStorage* ZEMarrayStorage::deepCopy() const {
  totalArrayDeepCopies().increment();
  auto* copy = new ZEMarrayStorage;
  for (const auto& [index, value] : *this) copy->elementForWrite(index) = value;
  return copy;
}

ZEMarrayStorage::SparseElements& ZEMarrayStorage::sparse() {
  if (sparse_ == nullptr) sparse_ = new SparseElements;
  return *sparse_;
}

size_t ZEMarrayStorage::sparseCount() const { return sparse_->size(); }

const ZEMtype* ZEMarrayStorage::findSparse(ARRAY_SUBSCRIPT_t index) const {
  if (sparse_ == nullptr) return nullptr;
  const auto found = sparse_->find(index);
  return found != sparse_->end() ? found->second.cell : nullptr;
}

ZEMarrayStorage::Iterator ZEMarrayStorage::sparseAfter(ARRAY_SUBSCRIPT_t index) const {
  const auto next = sparse_->upper_bound(index);
  return next != sparse_->end() ? Iterator(this, next->first, next->second.cell) : end();
}

ZEMtype& ZEMarrayStorage::findOrInsertSparse(ARRAY_SUBSCRIPT_t index) {
  const bool extendsRun = index == denseCount_ && index == cells_.size() && findSparse(index) == nullptr;
  return extendsRun ? growDense() : *sparse()[index].cell;
}

bool ZEMarrayStorage::removeElement(ARRAY_SUBSCRIPT_t index) {
  if (index < denseCount_) {
    cutDenseAt(index);
    return true;
  }
  if (sparse_ == nullptr) return false;
  const auto removed = sparse_->extract(index);
  if (!removed.empty()) removed.mapped().cell->releaseValue();
  return !removed.empty();
}

/// Removes an element of the dense run. Those behind it are from then on found through the map.
void ZEMarrayStorage::cutDenseAt(size_t index) {
  for (size_t later = index + 1; later < denseCount_; ++later) sparse()[later].cell = &cells_[later];
  denseCount_ = index;
  if (index + 1 == cells_.size()) {
    cells_.removeLast();
  } else {
    cells_[index].releaseValue();
  }
}

ARRAY_SUBSCRIPT_t ZEMarrayStorage::previousIndex(ARRAY_SUBSCRIPT_t index) const {
  const ARRAY_SUBSCRIPT_t limit = index - 1;  // 0 wraps to the largest index.
  if (sparse_ != nullptr) {
    const auto above = sparse_->upper_bound(limit);
    if (above != sparse_->begin()) return std::prev(above)->first;
  }
  if (limit < denseCount_) return limit;
  return denseCount_ != 0 ? denseCount_ - 1 : 0;
}

std::optional<bool> ZEMarrayStorage::equalAtOnce(const ZEMarrayStorage& other) const {
  if (this == &other) return true;
  if (size() != other.size() || empty()) {
    totalArrayFastCompares().increment();
    return size() == other.size();
  }
  return std::nullopt;
}

bool ZEMarrayStorage::equals(const ZEMarrayStorage& other) const {
  const std::optional<bool> known = equalAtOnce(other);
  return known ? *known : orbel::equalContents(ZEM_ARRAY, *this, other);
}

ZEMarray ZEMarray::of(std::initializer_list<ZEMtype> elements) {
  ZEMarray array;
  for (const ZEMtype& element : elements) array.append(element);
  return array;
}
