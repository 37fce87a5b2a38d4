#include "compiler/tree/fold_constants.h"

#include <cmath>
#include <iostream>
#include <optional>

#include "compiler/symbols/constants.h"
#include "types/values.h"
#include "types/values/ZEMfixed.h"

using namespace orbel;

namespace {

using Folded = std::optional<ZEMtype>;

/// Named constants could otherwise double their size with every line.
constexpr size_t kMaxFoldedString = size_t{1} << 20;
constexpr size_t kMaxFoldedFixedText = 300;

constexpr std::pair<uint32_t, Relation> kRelations[] = {
    {EQUALS, Relation::Equal},         {NOT_EQUALS, Relation::NotEqual},
    {LESS_THAN, Relation::Less},       {LESS_THAN_EQUALS, Relation::LessOrEqual},
    {GREATER_THAN, Relation::Greater}, {GREATER_THAN_EQUALS, Relation::GreaterOrEqual},
};

constexpr std::pair<uint32_t, Operation> kOperations[] = {
    {PLUS, Operation::Add},      {MINUS, Operation::Subtract},  {TIMES, Operation::Multiply},
    {DIVIDE, Operation::Divide}, {MOD, Operation::Remainder},   {LOGICAL_AND, Operation::And},
    {LOGICAL_OR, Operation::Or}, {LOGICAL_XOR, Operation::Xor},
};

Folded constantOf(const exprNode& node) {
  if (node.opCode != kLoadConstant) return {};
  const ZEMtype& value = constantAt(static_cast<const loadConstant&>(node).constantIndex);
  return value.isNil() || value.isNumeric() || value.isString() ? Folded(value) : std::nullopt;
}

ZEMtype truthValue(bool truth) { return int32_t{truth}; }

bool fitsTheTable(const ZEMtype& value) {
  if (value.isString()) return value.asString().length() <= kMaxFoldedString;
  if (value.type == ZEM_FIXED) return value.asFixed()->fullText().size() <= kMaxFoldedFixedText;
  return std::isfinite(value.toNumber<double>());
}

Folded foldUnary(uint32_t code, const ZEMtype& operand) {
  if (code == NOT) {
    if (operand.isInteger()) return truthValue(!operand.isTrue());
    std::cerr << "type conflict LOGICAL_NOT\n";
    return {};
  }
  if (!kScalarKinds.contains(operand.type)) {
    std::cerr << (operand.type == ZEM_FIXED ? "UMINUS FIXED\n" : "type conflict UMINUS\n");
    return {};
  }
  ZEMtype negated = ZEMtype::ofType(operand.type);
  return negated -= operand;
}

Folded foldComparison(Relation relation, const ZEMtype& left, const ZEMtype& right) {
  const bool ordered = (left.isNumeric() && right.isNumeric()) || (left.isString() && right.isString());
  if (!ordered && relation != Relation::Equal && relation != Relation::NotEqual) return {};
  return truthValue(compare(relation, left, right));
}

Folded foldArithmetic(Operation operation, ZEMtype left, const ZEMtype& right) {
  const TagSet numbers = needsIntegers(operation) ? kIntegerKinds : kNumericKinds;
  const bool concatenation = operation == Operation::Add && left.isString() && right.isString();
  if (!concatenation && !(numbers.contains(left.type) && numbers.contains(right.type))) return {};
  if (divides(operation) && (!right.isTrue() || hasZeroIntegerDivisor(left, right))) return {};
  // Operands that fit the table make results of at most a few hundred digits, which the decimal arithmetic
  // never refuses; one that it would refuse is left to fail when it runs.
  if (!fitsTheTable(left) || !fitsTheTable(right)) return {};

  combineInto(operation, left, right);
  return fitsTheTable(left) ? Folded(std::move(left)) : std::nullopt;
}

/// A number in the kind of the node's type; any other value as it is.
ZEMtype inKindOf(const exprNode& node, const ZEMtype& value) {
  return isStaticNumber(node.valueType) && value.isNumeric() ? value.convertedTo(node.valueType) : value;
}

Folded fold(const exprNode& node, const ZEMtype& left) {
  const uint32_t code = node.operatorCode();
  if (isUnaryOperator(code)) return foldUnary(code, left);
  const Folded right = constantOf(*node.rightOperand());
  if (!right) return {};

  for (const auto& [token, relation] : kRelations) {
    if (token == code) return foldComparison(relation, left, *right);
  }
  for (const auto& [token, operation] : kOperations) {
    if (token == code) return foldArithmetic(operation, inKindOf(node, left), *right);
  }
  return inKindOf(
      node, truthValue(code == AND ? left.isTrue() && right->isTrue() : left.isTrue() || right->isTrue()));
}

}  // namespace

exprNode* foldConstants(exprNode* expression) {
  // The operands of everything but an operator were folded when they were parsed.
  std::vector<exprNode*> operators;
  exprNode* folded = expression;
  for (; isBinaryOperator(folded->operatorCode()) || isUnaryOperator(folded->operatorCode());
       folded = folded->leftOperand()) {
    operators.push_back(folded);
  }

  // Only the last value of a run of folded operators enters the constant table.
  Folded value = constantOf(*folded);
  for (auto next = operators.rbegin(); next != operators.rend(); ++next) {
    exprNode* const node = *next;
    if (node->right) node->right = foldConstants(node->rightOperand());
    Folded combined = value ? fold(*node, *value) : std::nullopt;
    if (!combined && !folded) node->left = newNode<loadConstant>(*value);
    folded = combined ? nullptr : node;
    value = std::move(combined);
  }
  return folded ? folded : newNode<loadConstant>(*value);
}
