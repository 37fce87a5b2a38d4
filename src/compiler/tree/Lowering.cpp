#include "compiler/tree/Lowering.h"

#include <algorithm>

#include "compiler/symbols/Scope.h"
#include "compiler/tree/statements.h"

namespace orbel {
namespace {

bool contains(const Symbol* whole, const Symbol* part) {
  return whole->isRegister(Register::Argv) && part->isRegister(Register::Argument);
}

}  // namespace

bool mayOverlap(const Symbol* a, const Symbol* b) {
  return a && b && (a == b || contains(a, b) || contains(b, a));
}

Steps Lowering::lowerBody(parseNode* body) {
  int32_t counter = 0;
  body->numberCodePositions(counter);
  Lowering code;
  code.steps_.reserve(counter);
  code.walk(body);
  return std::move(code.steps_);
}

void Lowering::walk(parseNode* tree) {
  const ParseLocation* const outer = location_;
  for (parseNode* node : leftSpine(tree)) {
    location_ = node;
    node->lower(*this);
  }
  location_ = outer;
}

void Lowering::add(Step step) {
  if (!step.location) step.location = location_;
  steps_.push_back(std::move(step));
}

void Lowering::operate(Opcode opcode, Symbol* destination, std::vector<Symbol*> sources) {
  add({.kind = StepKind::Operation,
       .opcode = opcode,
       .destination = destination,
       .sources = std::move(sources)});
}

void Lowering::jump(StepKind kind, const blockBoundary* target, std::vector<Symbol*> sources) {
  add({.kind = kind, .sources = std::move(sources), .boundary = target});
}

void Lowering::subscript(const exprNode& node, Symbol* container, Symbol* key) {
  add({.kind = StepKind::Subscript,
       .opcode = instructionFor(node.operatorCode()),
       .destination = node.symbol,
       .sources = {container, key}});
}

void Lowering::checkType(Symbol* cell, uint32_t tag) {
  add({.kind = StepKind::CheckType, .sources = {cell}, .type = tag});
}

Symbol* Lowering::valueOf(Symbol* cell, uint32_t valueType) {
  // The two types differ for an assignment, which has its source's type but lives in its destination.
  const uint32_t cellType = cell->declaredType;
  if (isStaticNumber(cellType)) cell = convert(cell, tagOf(cellType));
  if (isStaticNumber(valueType) && typeOfCopy(cellType) != tagOf(valueType))
    cell = convert(cell, tagOf(valueType));
  return cell;
}

Symbol* Lowering::convert(Symbol* cell, uint32_t tag) {
  if (cell->holdsExactNumber() && tagOf(cell->declaredType) == tag) return cell;
  if (!isStaticNumber(cell->declaredType) || cell->guarantee() == KindGuarantee::None) checkType(cell, tag);
  if (tag == ZEM_FIXED) return cell;  // No other kind passes the check.

  Symbol* const converted = makeTemporary(currentScope, tag);
  add({.kind = StepKind::Convert, .destination = converted, .sources = {cell}, .type = tag});
  return converted;
}

Symbol* Lowering::copy(Symbol* cell) {
  Symbol* const held =
      makeTemporary(currentScope, cell->holdsExactNumber() ? tagOf(cell->declaredType) : ZEM_ANY);
  operate(Opcode::Store, held, {cell});
  return held;
}

Symbol* Lowering::protect(Symbol* cell, bool effectsFollow) {
  return effectsFollow && cell->isElementReference() ? copy(cell) : cell;
}

Symbol* Lowering::keyOf(const exprNode& subscript) {
  Symbol* const key = valueOf(subscript);
  return isStaticNumber(subscript.valueType) &&
                 TagSet(ZEM_UINT16, ZEM_UINT8).contains(tagOf(subscript.valueType))
             ? convert(key, ZEM_UINT32)
             : key;
}

void Lowering::prepareTarget(const exprNode& lvalue) {
  std::vector<const exprNode*> chain;
  for (const exprNode* node = &lvalue; node->left; node = node->leftOperand()) chain.push_back(node);
  std::reverse(chain.begin(), chain.end());

  // Keys with effects, and those before them, are evaluated before any element is referred to.
  size_t earlyKeys = chain.size();
  while (earlyKeys > 0 && !chain[earlyKeys - 1]->rightOperand()->hasEffects) --earlyKeys;

  std::vector<Symbol*> keys;
  const auto evaluateNextKey = [&] {
    const exprNode& subscript = *chain[keys.size()]->rightOperand();
    walk(chain[keys.size()]->right);
    Symbol* const key = keyOf(subscript);
    const bool effectsFollow = keys.size() + 1 < earlyKeys;
    keys.push_back(effectsFollow || mayOverlap(subscript.rootVariable, lvalue.rootVariable) ? copy(key)
                                                                                            : key);
  };
  for (size_t i = 0; i < chain.size(); ++i) {
    while (keys.size() < std::max(i + 1, earlyKeys)) evaluateNextKey();
    subscript(*chain[i], chain[i]->leftOperand()->symbol, keys[i]);
  }
}

void Lowering::noteStoreInto(const Symbol* variable) {
  if (variable->typeModifier == TypeModifier::ClassVariable) add({.kind = StepKind::NoteModified});
}

blockBoundary* Lowering::currentBreakTarget() const {
  return loopStack.empty() ? nullptr : loopStack.back()->breakTarget;
}

blockBoundary* Lowering::currentContinueTarget() const {
  const auto loop = std::find_if(loopStack.rbegin(), loopStack.rend(),
                                 [](const loopScope* scope) { return scope->continueTarget; });
  return loop == loopStack.rend() ? nullptr : (*loop)->continueTarget;
}

}  // namespace orbel
