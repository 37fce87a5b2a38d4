#include "compiler/tree/Lowering.h"

#include <algorithm>

#include "compiler/symbols/Scope.h"
#include "compiler/tree/statements.h"

namespace orbel {
namespace {

/// Steps that may raise an exception, fail or leave the slice, and so show the thread's line.
bool showsLine(StepKind kind) {
  switch (kind) {
    case StepKind::Boundary:
    case StepKind::Jump:
    case StepKind::JumpIfZero:
    case StepKind::JumpIfNotZero:
    case StepKind::NoteLine:
    case StepKind::NoteFile:
    case StepKind::NoteModified:
    case StepKind::Initialize:
      return false;
    default:
      return true;
  }
}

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
  for (size_t count = postponeSpine(tree); count > 0; --count) nextPending()->lower(*this);
  location_ = outer;
}

size_t Lowering::postponeSpine(parseNode* tree) {
  const size_t before = pending_.size();
  for (; tree; tree = tree->left) pending_.push_back(tree);
  return pending_.size() - before;
}

parseNode* Lowering::nextPending() {
  parseNode* const node = pending_.back();
  pending_.pop_back();
  location_ = node;
  return node;
}

void Lowering::add(Step step) {
  if (!step.location) step.location = location_;
  const uint32_t line = step.location ? step.location->lineNumber : 0;
  // Code runs straight on from a boundary, where a jump lands, so the line noted last is the thread's.
  if (showsLine(step.kind) && line != 0 && line != notedLine_) {
    steps_.push_back({.kind = StepKind::NoteLine, .location = step.location});
    notedLine_ = line;
  }
  if (step.kind == StepKind::Boundary || step.kind == StepKind::NoteLine) notedLine_ = line;
  steps_.push_back(std::move(step));
}

void Lowering::operate(Opcode opcode, Symbol* destination, Symbol* first, Symbol* second) {
  std::vector<Symbol*> sources = second ? std::vector{first, second} : std::vector{first};
  add({.kind = StepKind::Operation,
       .opcode = opcode,
       .destination = destination,
       .sources = std::move(sources)});
}

void Lowering::initialize(Symbol* temporary, uint32_t tag) {
  add({.kind = StepKind::Initialize, .destination = temporary, .type = tag});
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
  operate(Opcode::Store, held, cell);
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
  // The variable comes first, and then its subscripts.
  const std::vector<const parseNode*> chain = leftSpine<const parseNode>(&lvalue);
  const auto link = [&chain](size_t i) -> const exprNode& { return static_cast<const exprNode&>(*chain[i]); };

  // Keys with effects, and those before them, are evaluated before any element is referred to.
  size_t lastEarly = chain.size() - 1;
  while (lastEarly > 0 && !link(lastEarly).rightOperand()->hasEffects) --lastEarly;

  std::vector<Symbol*> keys(chain.size());
  for (size_t i = 1; i <= lastEarly; ++i) keys[i] = evaluateTargetKey(link(i), i < lastEarly);
  for (size_t i = 1; i < chain.size(); ++i) {
    subscript(link(i), link(i - 1).symbol, i <= lastEarly ? keys[i] : evaluateTargetKey(link(i), false));
  }
}

Symbol* Lowering::evaluateTargetKey(const exprNode& element, bool effectsFollow) {
  walk(element.right);
  const exprNode& subscript = *element.rightOperand();
  Symbol* const key = keyOf(subscript);
  return effectsFollow || mayOverlap(subscript.rootVariable, element.rootVariable) ? copy(key) : key;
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
