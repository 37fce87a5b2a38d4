#include "types/values/ZEMset.h"

#include <algorithm>

#include "types/operators/comparison.h"
#include "types/values/ZEMprofileRecord.h"

namespace {

ZEM_DEFINE_COUNTER(totalSetDeepCopies);
ZEM_DEFINE_COUNTER(totalSetFastCompares);

}  // namespace

ZEMsetStorage* ZEMsetStorage::deepCopy() const {
  totalSetDeepCopies().increment();
  auto* copy = new ZEMsetStorage;
  copy->members_ = members_;
  return copy;
}

bool ZEMsetStorage::contains(const ZEMtype& value) const { return std::find(begin(), end(), value) != end(); }

std::optional<bool> ZEMsetStorage::equalAtOnce(const ZEMsetStorage& other) const {
  if (this == &other) return true;
  if (size() != other.size() || empty()) {
    totalSetFastCompares().increment();
    return size() == other.size();
  }
  return std::nullopt;
}

bool ZEMsetStorage::equals(const ZEMsetStorage& other) const {
  const std::optional<bool> known = equalAtOnce(other);
  return known ? *known : orbel::equalContents(ZEM_SET, *this, other);
}

bool ZEMsetStorage::equals(const ZEMtype& value) const { return value.isSet() && equals(*value.asSet()); }

ZEMsetStorage& ZEMsetStorage::add(ZEMtype value) {
  members_.emplace_back() = std::move(value);
  return *this;
}

ZEMsetStorage& ZEMsetStorage::remove(const ZEMtype& value) {
  const auto member = std::find(members_.begin(), members_.end(), value);
  if (member != members_.end()) members_.erase(member);
  return *this;
}

ZEMsetStorage& ZEMsetStorage::addAll(const ZEMtype& value) {
  if (!value.isSet()) return add(value);
  // By index, because the other storage may be this one.
  const ZEMsetStorage& other = *value.asSet();
  for (size_t i = 0, count = other.size(); i < count; ++i) add(other.members_[i]);
  return *this;
}

ZEMsetStorage& ZEMsetStorage::retainAll(const ZEMtype& value) {
  if (!value.isSet()) return *this;
  // Into a new vector, because the other set may be this one or one of its members.
  std::vector<ZEMtype> kept;
  for (const ZEMtype& member : members_) {
    if (value.asSet()->contains(member)) kept.push_back(member);
  }
  members_.swap(kept);
  return *this;
}

ZEMset ZEMset::of(std::initializer_list<ZEMtype> members) {
  ZEMset set;
  for (const ZEMtype& member : members) set->add(member);
  return set;
}

ZEMset ZEMset::setPlusElement(const ZEMtype& element) const {
  ZEMset result = *this;
  result.edit().add(element);
  return result;
}

ZEMset ZEMset::setMinusElement(const ZEMtype& element) const {
  ZEMset result = *this;
  result.edit().remove(element);
  return result;
}
