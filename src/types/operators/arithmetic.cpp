#include "types/operators/arithmetic.h"

#include <optional>

#include "types/operators/pair_tables.h"
#include "types/values/ZEMfixed.h"
#include "types/values/ZEMset.h"

namespace orbel {
namespace {

constexpr const char* kBinaryTexts[] = {"+", "-", "*", "/", "%", "&", "|", "^"};
constexpr const char* kCompoundTexts[] = {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};

constexpr TagSet kNarrowKinds(ZEM_UINT16, ZEM_UINT8);

bool takesNumbers(Operation operation, const ZEMtype& left, const ZEMtype& right) {
  const TagSet kinds = needsIntegers(operation) ? kIntegerKinds : kNumericKinds;
  return kinds.contains(left.type) && kinds.contains(right.type);
}

bool joinsStrings(Operation operation, const ZEMtype& left, const ZEMtype& right) {
  return operation == Operation::Add && left.isString() && right.isString();
}

bool isSetAndMember(const ZEMtype& left, const ZEMtype& right) {
  return left.isSet() && kDataKinds.contains(right.type);
}

/// The result has the kind of the computation. An integer division by zero is reported and gives nothing.
std::optional<ZEMtype> compute(Operation operation, Computation computation, const ZEMtype& left,
                               const ZEMtype& right, const char* const* operatorTexts) {
  return withOperands(computation, left, right, [=](auto a, auto b) -> std::optional<ZEMtype> {
    if (std::is_integral_v<decltype(b)> && divides(operation) && b == 0) {
      reportZeroDivisor(operatorTexts[static_cast<size_t>(operation)]);
      return std::nullopt;
    }
    return calculate(operation, a, b);
  });
}

std::optional<ZEMfixed> calculateFixed(Operation operation, const ZEMfixed& a, const ZEMfixed& b) {
  switch (operation) {
    case Operation::Add:
      return a.sum(b);
    case Operation::Subtract:
      return a.difference(b);
    case Operation::Multiply:
      return a.product(b);
    default:
      return a.quotient(b);
  }
}

/// A result that the decimal arithmetic refuses ends language code (see reportRefusedFixed).
ZEMfixed combineFixed(Operation operation, const ZEMtype& left, const ZEMtype& right,
                      const char* const* operatorTexts) {
  std::optional<ZEMfixed> result = calculateFixed(operation, left.asFixed(), numberAsFixed(right));
  if (!result) {
    reportRefusedFixed(operatorTexts[static_cast<size_t>(operation)]);
    return ZEMfixed();
  }
  return *std::move(result);
}

Computation binaryComputation(Operation operation, uint32_t left, uint32_t right, Form form) {
  const bool additive = operation == Operation::Add || operation == Operation::Subtract;
  if (form == Form::Typed && additive && left == ZEM_UINT8 && right == ZEM_UINT16) return Computation::Int32;
  return pair_tables::kBinary.at(left, right);
}

ZEMtype combineNumbers(Operation operation, const ZEMtype& left, const ZEMtype& right, Form form) {
  if (left.type == ZEM_FIXED) return combineFixed(operation, left, right, kBinaryTexts);
  if (right.type == ZEM_FIXED) return combineNumbers(operation, left, right.convertedTo(left.type), form);
  const Computation computation = binaryComputation(operation, left.type, right.type, form);
  return compute(operation, computation, left, right, kBinaryTexts).value_or(left);
}

/// What a compound assignment stores, in the left's kind.
ZEMtype compoundResult(Operation operation, const ZEMtype& left, const ZEMtype& right, Form form) {
  if (left.type == ZEM_FIXED) return combineFixed(operation, left, right, kCompoundTexts);
  if (right.type == ZEM_FIXED) return compoundResult(operation, left, right.convertedTo(left.type), form);
  if (left.type == ZEM_FLOAT && right.type == ZEM_UINT64)
    return compoundResult(operation, left, right.value.i64, form);

  // A plain uint16_t or uint8_t variable is widened to int32, where a value of those kinds is a uint32.
  const bool narrowVariable = form == Form::Reverse && kNarrowKinds.contains(left.type);
  const Computation computation =
      pair_tables::kCompound.at(narrowVariable ? ZEM_INT32 : left.type, right.type);
  const std::optional<ZEMtype> result = compute(operation, computation, left, right, kCompoundTexts);
  if (!result) return left;
  if (narrowVariable && operation == Operation::Add)
    return result->convertedTo(ZEM_INT32).convertedTo(left.type);
  return result->convertedTo(left.type);
}

/// False for an operation that sets do not have. The operand is a copy, so that a set which is changed by
/// itself gets a new storage and cannot come to contain its own.
bool changeSet(Operation operation, ZEMset& set, ZEMtype operand) {
  switch (operation) {
    case Operation::Add:
      set.edit().add(std::move(operand));
      return true;
    case Operation::Subtract:
      set.edit().remove(operand);
      return true;
    case Operation::And:
      set.edit().retainAll(operand);
      return true;
    case Operation::Or:
      set.edit().addAll(operand);
      return true;
    default:
      return false;
  }
}

}  // namespace

ZEMtype combine(Operation operation, const ZEMtype& leftOperand, const ZEMtype& rightOperand, Form form) {
  const ZEMtype& left = leftOperand.target();
  const ZEMtype& right = rightOperand.target();
  if (takesNumbers(operation, left, right)) return combineNumbers(operation, left, right, form);
  if (joinsStrings(operation, left, right)) return left.asString().concat(right.asString());
  if (isSetAndMember(left, right)) {
    if (operation == Operation::Add) return left.asSet().setPlusElement(right);
    if (operation == Operation::Subtract) return left.asSet().setMinusElement(right);
  }
  reportBadPair(kBinaryTexts[static_cast<size_t>(operation)], left, right, form);
  return left;
}

void combineInto(Operation operation, ZEMtype& leftOperand, const ZEMtype& rightOperand, Form form) {
  ZEMtype& left = leftOperand.target();
  const ZEMtype& right = rightOperand.target();
  if (takesNumbers(operation, left, right)) {
    left.replace(compoundResult(operation, left, right, form));
  } else if (joinsStrings(operation, left, right)) {
    left.asString() += right.asString();
  } else if (!isSetAndMember(left, right) || !changeSet(operation, left.asSet(), right)) {
    reportBadPair(kCompoundTexts[static_cast<size_t>(operation)], left, right, form);
  }
}

bool hasZeroIntegerDivisor(const ZEMtype& leftOperand, const ZEMtype& rightOperand) {
  const ZEMtype& left = leftOperand.target();
  const ZEMtype& right = rightOperand.target();
  if (!left.isInteger()) return false;
  if (right.type == ZEM_FIXED) return !right.convertedTo(left.type).isTrue();
  return right.isInteger() && !right.isTrue();
}

}  // namespace orbel
