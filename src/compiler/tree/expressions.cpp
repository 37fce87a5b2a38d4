#include "compiler/tree/expressions.h"

#include <iostream>

#include "compiler/diagnostics.h"
#include "compiler/symbols/Scope.h"
#include "compiler/symbols/constants.h"
#include "compiler/tree/Lowering.h"
#include "compiler/tree/type_check.h"

using namespace orbel;

namespace {

constexpr const char* kValueKindWord = "variable/named constant";

bool namesCode(const Symbol& symbol) {
  const TypeModifier modifier = symbol.typeModifier;
  return modifier == TypeModifier::Function || modifier == TypeModifier::ClassName ||
         modifier == TypeModifier::MethodName;
}

bool isConnective(uint32_t code) { return code == AND || code == OR; }

/// A cell that holds int32 1 if the operand is true and 0 otherwise.
Symbol* truthOf(Lowering& code, const exprNode& operand) {
  const uint32_t op = operand.operatorCode();
  if (isComparison(op) || isConnective(op) || op == NOT) return operand.symbol;
  Symbol* const truth = makeTemporary(currentScope, ZEM_INT32);
  code.operate(Opcode::LogicalNot, truth, code.valueOf(operand));
  code.operate(Opcode::LogicalNot, truth, truth);
  return truth;
}

void lowerUnary(Lowering& code, const exprNode& node) {
  constexpr TagSet kSignedKinds(ZEM_INT32, ZEM_INT64, ZEM_FLOAT, ZEM_DOUBLE, ZEM_FIXED);
  code.add({.kind = StepKind::NoteLine});
  Symbol* const operand = code.valueOf(*node.leftOperand());
  if (node.operatorCode() == NOT || kSignedKinds.contains(node.valueType)) {
    return code.operate(instructionFor(node.operatorCode()), node.symbol, operand);
  }
  // Unlike UMINUS, a product keeps every kind. Adding zero takes the sign off a floating zero.
  code.operate(Opcode::Multiply, node.symbol, operand, literalSymbol(-1));
  if (isDynamic(node.valueType)) code.operate(Opcode::PlusEquals, node.symbol, literalSymbol(0));
}

void lowerConnective(Lowering& code, const exprNode& node) {
  Symbol* const first = truthOf(code, *node.leftOperand());
  code.walk(node.right);
  code.operate(instructionFor(node.operatorCode()), node.symbol, first, truthOf(code, *node.rightOperand()));
}

void lowerBinary(Lowering& code, const exprNode& node) {
  const exprNode& left = *node.leftOperand();
  const exprNode& right = *node.rightOperand();
  Symbol* first = code.protect(code.valueOf(left), right.hasEffects);

  // The instructions compute in the kind of their left operand.
  const bool widens = isStaticNumber(node.valueType) && node.valueType != tagOf(left.valueType);
  if (widens && !isComparison(node.operatorCode())) first = code.convert(first, node.valueType);

  code.walk(node.right);
  code.operate(instructionFor(node.operatorCode()), node.symbol, first, code.valueOf(right));
}

/// Named constants, and the registers that say who the thread is and whom it acts for.
bool isReadOnly(const Symbol& cell) {
  // A constant without a position is the nil that stands in for an unknown name.
  if (cell.typeModifier == TypeModifier::Constant) return cell.position != 0;
  const auto* name = dynamic_cast<const ThreadSymbol*>(&cell);
  return name && cell.typeModifier == TypeModifier::Predefined && orbel::isReadOnly(name->registerNumber);
}

}  // namespace

exprNode::exprNode(uint32_t code, exprNode* first, exprNode* second)
    : parseNode(code, nullptr, first, second) {
  hasEffects = first->hasEffects || (second && second->hasEffects);
  if (code == kArgumentPair) return;
  valueType = second ? typeCheck(opCode, *this, first->valueType, second->valueType)
                     : typeCheckUnary(code, *this, first->valueType);
  yieldTemporary(isConnective(code) ? ZEM_INT32 : valueType);
}

void exprNode::yieldTemporary(uint32_t type) {
  symbol = makeTemporary(currentScope, type);
  result = newNode<getAddress>(symbol);
}

void exprNode::lower(Lowering& code) {
  const uint32_t op = operatorCode();
  if (isUnaryOperator(op)) return lowerUnary(code, *this);
  if (isConnective(op)) return lowerConnective(code, *this);
  if (isBinaryOperator(op)) return lowerBinary(code, *this);
  std::cerr << "UNSUPPORTED:  masked opCode = " << op << '\n';
}

Leaf::Leaf(uint32_t opCode, Symbol* cell) : exprNode(opCode) {
  symbol = cell;
  rootVariable = cell;
  valueType = cell->declaredType;
}

loadConstant::loadConstant(ConstSymbol* constant)
    : Leaf(kLoadConstant, constant), constantIndex(constant->tableSubscript) {}

loadConstant::loadConstant(const ZEMtype& value) : loadConstant(literalSymbol(value)) {}

getAddress::getAddress(Symbol* variable) : Leaf(kVariableReference, variable) { variable->referenced = true; }

subscriptArray::subscriptArray(exprNode* container, exprNode* subscript)
    : exprNode(kWriteSubscript, container, subscript) {
  rootVariable = container->rootVariable;
  const Symbol& name = *container->symbol;
  if (namesCode(name) || !acceptsSubscript(container->valueType, subscript->valueType)) {
    reportExprTypeMismatch(*subscript, name.typeModifier == TypeModifier::Function ? "func[]" : "[]",
                           name.name, container->valueType, subscript->valueType);
  }
}

void subscriptArray::lower(Lowering& code) {
  Symbol* const container = code.protect(leftOperand()->symbol, rightOperand()->hasEffects);
  code.walk(right);
  code.subscript(*this, container, code.keyOf(*rightOperand()));
}

storeOperation::storeOperation(exprNode* target, exprNode* source, uint32_t code) : exprNode(code) {
  left = source;
  result = target;
  symbol = target->symbol;
  rootVariable = target->rootVariable;
  hasEffects = source->hasEffects || !dynamic_cast<const TemporarySymbol*>(rootVariable);
  valueType = code == ASSIGNMENT ? source->valueType : typeOfCopy(target->valueType);

  if (isReadOnly(*rootVariable)) {
    reportExprTypeMismatch(*this, "constant", rootVariable->name, target->valueType, source->valueType);
  } else {
    typeCheck(opCode, *this, target->valueType, source->valueType);
  }
}

void storeOperation::lower(Lowering& code) {
  const exprNode& source = *leftOperand();
  const exprNode& target = *destination();
  const bool overlaps = source.symbol != symbol && mayOverlap(source.rootVariable, rootVariable);
  Symbol* const held = overlaps ? code.copy(source.symbol) : code.protect(source.symbol, target.hasEffects);
  code.prepareTarget(target);

  code.add({.kind = StepKind::NoteLine});
  Symbol* const value = code.valueOf(held, source.valueType);
  operatorCode() == ASSIGNMENT ? assign(code, value) : combine(code, value);
}

void storeOperation::assign(Lowering& code, Symbol* value) const {
  const uint32_t type = destination()->valueType;
  if (isStaticNumber(type)) {
    value = code.convert(value, tagOf(type));
  } else if ((opCode & coerceBitRight) != 0) {
    code.checkType(value, tagOf(type));
  }
  code.noteStoreInto(rootVariable);
  code.operate(Opcode::Store, symbol, value);
}

void storeOperation::combine(Lowering& code, Symbol* value) const {
  const uint32_t type = destination()->valueType;
  if ((opCode & coerceBitRight) != 0 && !isStaticNumber(leftOperand()->valueType))
    code.checkType(value, tagOf(type));

  // A destination that may hold another kind than its own is combined in a converted copy.
  Symbol* const accumulator = code.valueOf(*destination());
  code.noteStoreInto(rootVariable);
  code.operate(instructionFor(operatorCode()), accumulator, value);
  if (accumulator != symbol) code.operate(Opcode::Store, symbol, accumulator);
}

dereferenceLvalue::dereferenceLvalue(exprNode* lvalue) : exprNode(kDereference) {
  right = lvalue;
  valueType = ZEM_ANY;
  yieldTemporary(valueType);
}

exprNode* referenceIdentifier(const SymbolNameAndLocation& identifier) {
  Symbol* const symbol = lookupSymbol(currentScope, identifier.name, true);
  if (!symbol) {
    reportSymbolNotFound(identifier, kValueKindWord);
    return newNode<loadConstant>(ZEMtype());
  }
  if (symbol->typeModifier == TypeModifier::Constant)
    return newNode<loadConstant>(static_cast<ConstSymbol*>(symbol));
  return newNode<getAddress>(bindImplicitVariable(symbol));
}

void makeReadOnly(exprNode* lvalue) {
  for (exprNode* node = lvalue; node->opCode == kWriteSubscript; node = node->leftOperand()) {
    node->opCode = kReadSubscript;
    node->symbol->declaredType = kReadOnlyPointer;
  }
}

exprNode* orbel::requireVariable(exprNode* lvalue) {
  if (!namesCode(*lvalue->symbol)) return lvalue;
  SymbolNameAndLocation reference(lvalue->symbol->name);
  reference.locateAt(*lvalue);
  reportSymbolNotFound(reference, kValueKindWord);
  return newNode<loadConstant>(ZEMtype());
}

storeOperation* orbel::storeInTemporary(exprNode* value, uint32_t type) {
  storeOperation* const store =
      newNode<storeOperation>(newNode<getAddress>(makeTemporary(currentScope, type)), value);
  // The statement that holds the value may be made much later, after a body.
  store->locateAt(*value);
  return store;
}
