#include "compiler/syntax/Declarations.h"

#include <iostream>
#include <sstream>

#include "compiler/diagnostics.h"
#include "compiler/settings.h"
#include "compiler/symbols/constants.h"
#include "compiler/symbols/predefined.h"
#include "compiler/tree/Lowering.h"
#include "compiler/tree/propagate_copies.h"

namespace orbel {
namespace {

std::vector<const Symbol*> listEndingAt(const Symbol* last) {
  std::vector<const Symbol*> reversed;
  for (const Symbol* symbol = last; symbol; symbol = symbol->previous) reversed.push_back(symbol);
  return {reversed.rbegin(), reversed.rend()};
}

void defineConstant(const Symbol& name, uint32_t subscript) {
  defineInScope(currentScope, newSymbol<ConstSymbol>(name.name, subscript), TypeModifier::Constant);
}

Steps compileBody(parseNode* body) {
  Steps steps = Lowering::lowerBody(body);
  if (optimizationLevel != 0) optimizeExpression(steps);
  return steps;
}

void endBlock() {
  releaseTree();
  closeScope();
}

}  // namespace

Symbol* appendSymbol(Symbol* last, Symbol* symbol) {
  symbol->previous = last;
  return symbol;
}

void Declarations::beginImplicitBlock() {
  std::ostringstream name;
  name << "implicit" << std::hex << ++implicitBlockCount_;
  openScope(newSymbol(name.str()), ScopeKind::Implicit, TypeModifier::LocalVariable);
}

FunctionSymbol* Declarations::prototype(uint32_t returnType, const Symbol& name, const Symbol* lastArgument) {
  auto* const function = newSymbol<FunctionSymbol>(name, returnType);
  function->arguments = listEndingAt(lastArgument);
  if (const FunctionSymbol* earlier = lookupFunction(currentScope, name.name)) function->body = earlier->body;
  defineInScope(currentScope, function, TypeModifier::Function);
  return function;
}

Symbol* Declarations::argument(uint32_t type, Symbol* label) {
  ++parameterCount_;
  label->declaredType = type;
  return label;
}

Symbol* Declarations::unnamedArgument() const { return newSymbol("param" + std::to_string(parameterCount_)); }

void Declarations::namedConstant(uint32_t type, const Symbol& name, const exprNode& value) {
  if (value.opCode == kLoadConstant)
    return defineConstant(name, static_cast<const loadConstant&>(value).constantIndex);
  std::cerr << "expression not constant\n";
  reportExprTypeMismatch(value, "constant", name.name, type, type);
}

void Declarations::enumItem(const Symbol& name) { enumItem(name, static_cast<int32_t>(enumValue_ + 1)); }

void Declarations::enumItem(const Symbol& name, const ZEMtype& value) {
  enumValue_ = value.toNumber<uint32_t>();
  defineConstant(name, addConstant(value));
}

void Declarations::enumBit(const Symbol& name) {
  defineConstant(name, addConstant(static_cast<int32_t>(enumValue_)));
  enumValue_ *= 2;
}

bool Declarations::beginStructBody() {
  return openScope(pendingStructSymbol_, ScopeKind::NameSpace, TypeModifier::StructMember) != nullptr;
}

void Declarations::beginClass(ClassSymbol* symbol, bool unique) {
  symbol->uniqueBaseClass = unique;
  if (symbol->nameSpace.empty()) symbol->nameSpace = "Local";
  currentClassScope = openScope(symbol, ScopeKind::Class, TypeModifier::ClassVariable);
}

void Declarations::endClass(ClassSymbol* symbol, const Symbol* lastBase) {
  registerClassScope(symbol, lastBase);
  if (fatalErrorCount == 0) writer_.writeClass(*currentClassScope);
  endBlock();
}

FunctionSymbol* Declarations::beginFunction(uint32_t returnType, const Symbol& name) {
  auto* const function = newSymbol<FunctionSymbol>(name, returnType);
  openScope(function, ScopeKind::Function, TypeModifier::FunctionHeader);
  return function;
}

void Declarations::functionHeader(FunctionSymbol* function, const Symbol* lastArgument) {
  function->arguments = listEndingAt(lastArgument);
  defineNewFunction(function);
}

void Declarations::endFunction(parseNode* body) {
  const Steps steps = compileBody(body);
  if (fatalErrorCount == 0) writer_.writeFunction(*currentFunctionScope, steps);
  endBlock();
}

void Declarations::beginMethod(const ClassSymbol& className, const Symbol& name) {
  currentClassScope = findClassScope(className);
  if (currentClassScope) {
    // The method also sees the global and implicit blocks written since its class.
    currentClassScope->parent = currentScope;
  } else {
    reportSymbolNotFound(className, "class");
    currentClassScope = currentScope;
  }
  auto* const method = newSymbol<MethodSymbol>(name.name);
  currentScope = currentClassScope;
  openScope(method, ScopeKind::Method, TypeModifier::MethodArgument);
  definePredefinedSymbols();
}

void Declarations::methodHeader(const Symbol* lastArgument, bool unique) {
  defineMethod(static_cast<MethodSymbol*>(currentScope->owner), listEndingAt(lastArgument), unique);
}

void Declarations::endMethod(parseNode* body) {
  const Steps steps = compileBody(body);
  if (fatalErrorCount == 0) writer_.writeMethod(*currentMethodScope, steps);
  noteUnusedVariables(*currentMethodScope);
  endBlock();
}

void Declarations::alias(const Symbol& target) {
  const Symbol* const method = lookupSymbol(currentClassScope, target.name, false, TypeModifier::MethodName);
  if (!method) return reportSymbolNotFound(target, "method");

  Scope& scope = *currentMethodScope;
  scope.location.isAlias = true;
  scope.location.aliasOf = target.name;
  const Scope* const aliased = findScopeByName(target.name, scope);
  if (!aliased) return reportSymbolNotFound(*method, "method scope");

  scope.implementation = aliased->implementation ? aliased->implementation : aliased;
  scope.cName = aliased->cName;
  if (fatalErrorCount == 0) writer_.writeAlias(scope);
}

void Declarations::abandonStatement() {
  std::cerr << "skip to end of statement\n";
  replyExpected = false;
  while (currentScope != currentBodyScope()) closeScope();
}

}  // namespace orbel
