#include "types/operators/comparison.h"

#include <cmath>
#include <optional>
#include <vector>

#include "types/operators/pair_tables.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "types/values/ZEMfixed.h"
#include "types/values/ZEMnlm.h"
#include "types/values/ZEMoid.h"
#include "types/values/ZEMset.h"

namespace orbel {
namespace {

constexpr const char* kRelationTexts[] = {"==", "!=", "<", "<=", ">", ">="};

bool isNaN(const ZEMtype& number) {
  return number.type == ZEM_FLOAT ? std::isnan(number.value.f)
                                  : number.type == ZEM_DOUBLE && std::isnan(number.value.df);
}

/// Against a fixed left operand, an unsigned integer is read as the signed one with the same bits.
ZEMfixed comparedAsFixed(const ZEMtype& number) {
  return numberAsFixed(number.convertedTo(ZEMmanifestOf(number.type).canonicalTag));
}

bool compareNumbers(Relation relation, const ZEMtype& left, const ZEMtype& right) {
  if (isNaN(left) || isNaN(right)) return relation == Relation::NotEqual;
  if (left.type == ZEM_FIXED)
    return holds(relation, left.asFixed()->compare(*comparedAsFixed(right).storage()), 0);
  if (right.type == ZEM_FIXED) return compareNumbers(relation, left, right.convertedTo(left.type));
  return withOperands(pair_tables::kBinary.at(left.type, right.type), left, right,
                      [relation](auto a, auto b) { return holds(relation, a, b); });
}

template <class H>
bool sameOrEqualStorage(const H& left, const H& right) {
  return left.sharesStorageWith(right) || *left == *right;
}

/// For values that are not both numbers.
bool equal(const ZEMtype& left, const ZEMtype& right) {
  if (left.type != right.type) return false;
  switch (left.type) {
    case ZEM_NIL:
      return true;
    case ZEM_STRING:
      return left.asString() == right.asString();
    case ZEM_ARRAY:
      return left.asArray()->equals(*right.asArray());
    case ZEM_ASSOC:
      return left.asAssoc()->equals(*right.asAssoc());
    case ZEM_SET:
      return left.asSet()->equals(*right.asSet());
    case ZEM_OID:
      return sameOrEqualStorage(left.asOID(), right.asOID());
    case ZEM_NLM:
      return sameOrEqualStorage(left.asNLM(), right.asNLM());
    default:
      return false;
  }
}

/// Two containers of one kind whose equality is not yet known.
struct PendingPair {
  uint32_t kind;
  const ZEMreferenceCount* left;
  const ZEMreferenceCount* right;
};

const ZEMreferenceCount* storageOf(const ZEMtype& container) {
  return container.isSet() ? container.asSet().storage() : container.value.storage;
}

/// Decides a pair of containers at once where their storages or sizes do.
std::optional<bool> equalAtOnce(const ZEMtype& left, const ZEMtype& right) {
  switch (left.type) {
    case ZEM_ARRAY:
      return left.asArray()->equalAtOnce(*right.asArray());
    case ZEM_ASSOC:
      return left.asAssoc()->equalAtOnce(*right.asAssoc());
    default:
      return left.asSet()->equalAtOnce(*right.asSet());
  }
}

class EqualityWalk {
 public:
  bool run(const PendingPair& first) {
    if (!contentsEqual(first)) return false;
    while (!pending_.empty()) {
      const PendingPair next = pending_.back();
      pending_.pop_back();
      if (!contentsEqual(next)) return false;
    }
    return true;
  }

 private:
  bool contentsEqual(const PendingPair& pair) {
    switch (pair.kind) {
      case ZEM_ARRAY:
        return arrays(static_cast<const ZEMarrayStorage&>(*pair.left),
                      static_cast<const ZEMarrayStorage&>(*pair.right));
      case ZEM_ASSOC:
        return assocs(static_cast<const ZEMassocStorage&>(*pair.left),
                      static_cast<const ZEMassocStorage&>(*pair.right));
      default:
        return sets(static_cast<const ZEMsetStorage&>(*pair.left),
                    static_cast<const ZEMsetStorage&>(*pair.right));
    }
  }

  bool arrays(const ZEMarrayStorage& left, const ZEMarrayStorage& right) {
    ZEMarrayStorage::Iterator theirs = right.begin();
    for (const auto& [index, value] : left) {
      if (theirs == right.end() || index != (*theirs).index || !elements(value, (*theirs).value))
        return false;
      ++theirs;
    }
    return true;
  }

  bool assocs(const ZEMassocStorage& left, const ZEMassocStorage& right) {
    for (const ZEMassocEntry& entry : left) {
      const ZEMtype* theirs = right.find(entry.key);
      if (theirs == nullptr || !elements(entry.value, *theirs)) return false;
    }
    return true;
  }

  bool sets(const ZEMsetStorage& left, const ZEMsetStorage& right) {
    const ZEMtype* theirs = right.begin();
    for (const ZEMtype& member : left) {
      if (!elements(member, *theirs++)) return false;
    }
    return true;
  }

  /// Containers are put aside, everything else compared now.
  bool elements(const ZEMtype& leftElement, const ZEMtype& rightElement) {
    const ZEMtype& left = leftElement.target();
    const ZEMtype& right = rightElement.target();
    if (left.type != right.type || !kContainerKinds.contains(left.type))
      return compare(Relation::Equal, left, right);
    if (const std::optional<bool> known = equalAtOnce(left, right)) return *known;
    pending_.push_back({left.type, storageOf(left), storageOf(right)});
    return true;
  }

  static constexpr TagSet kContainerKinds{ZEM_ARRAY, ZEM_ASSOC, ZEM_SET};

  std::vector<PendingPair> pending_;
};

}  // namespace

bool equalContents(uint32_t kind, const ZEMreferenceCount& left, const ZEMreferenceCount& right) {
  return EqualityWalk().run({kind, &left, &right});
}

bool compare(Relation relation, const ZEMtype& leftOperand, const ZEMtype& rightOperand, Form form) {
  const ZEMtype& left = leftOperand.target();
  const ZEMtype& right = rightOperand.target();
  if (left.isNumeric() && right.isNumeric()) return compareNumbers(relation, left, right);
  if (relation == Relation::Equal) return equal(left, right);
  if (relation == Relation::NotEqual) return !equal(left, right);
  if (left.isString() && right.isString()) return holds(relation, left.asString(), right.asString());
  reportBadPair(kRelationTexts[static_cast<size_t>(relation)], left, right, form);
  return false;
}

}  // namespace orbel
