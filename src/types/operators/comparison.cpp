#include "types/operators/comparison.h"

#include <cmath>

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

}  // namespace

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
