#include "compiler/symbols/Scope.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "compiler/diagnostics.h"

using namespace orbel;

namespace {

std::vector<Scope*> scopeStack;
std::unordered_map<std::string, const Scope*> openScopesByName;
std::unordered_map<std::string, Scope*> classScopes;

constexpr size_t kSignatureArguments = 8;
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
size_t frameCellLimit = kNoLimit;

size_t storageSize(const Symbol& symbol) {
  constexpr size_t kValueCell = 16;
  switch (symbol.storageType) {
    case ZEM_INT32:
    case ZEM_UINT32:
    case ZEM_FLOAT:
      return sizeof(uint32_t);
    case ZEM_UINT16:
      return sizeof(uint16_t);
    case ZEM_UINT8:
      return sizeof(uint8_t);
    default:
      return kValueCell;
  }
}

bool isVariable(TypeModifier modifier) {
  return modifier == TypeModifier::GlobalVariable || modifier == TypeModifier::LocalVariable ||
         modifier == TypeModifier::ClassVariable || modifier == TypeModifier::Temporary;
}

/// Gives the symbol its place in the scope, but does not enter its name.
void place(Scope& scope, Symbol& symbol, TypeModifier modifier) {
  if (modifier == TypeModifier::None) modifier = scope.defaultModifier;
  if (modifier != TypeModifier::None) symbol.typeModifier = modifier;

  const uint32_t canonical = ZEMmanifestOf(symbol.declaredType).canonicalTag;
  if (isVariable(symbol.typeModifier) && (canonical == ZEM_INT32 || canonical == ZEM_FLOAT)) {
    symbol.storageType = symbol.declaredType;
  }
  scope.symbols.push_back(&symbol);
  symbol.position = scope.symbols.size();
  const bool body = scope.kind == ScopeKind::Method || scope.kind == ScopeKind::Function;
  if (body && (isVariable(symbol.typeModifier) || symbol.typeModifier == TypeModifier::Constant) &&
      ++scope.cellCount == frameCellLimit + 1) {
    reportLimitPassed("too many local variables and temporaries");
  }
}

/// Binds the arguments of a method or function, after which the scope's names are locals.
void beginBody(const std::vector<const Symbol*>& arguments) {
  uint32_t index = 0;
  for (const Symbol* argument : arguments) {
    Symbol* const bound =
        newSymbol<ThreadSymbol>(argument->name, argument->declaredType, Register::Argument, index++);
    defineInScope(currentScope, bound, TypeModifier::MethodArgument);
  }
  currentScope->defaultModifier = TypeModifier::LocalVariable;
}

void packArguments(MethodSymbol& method, const std::vector<const Symbol*>& arguments) {
  uint32_t types[kSignatureArguments] = {};
  const size_t count = std::min(arguments.size(), kSignatureArguments);
  for (size_t i = 0; i < count; ++i) types[i] = arguments[i]->declaredType;
  method.signature =
      packSignature(static_cast<int32_t>(count), types, method.unique ? &method.anyMask : nullptr);
}

}  // namespace

bool storageOrderBefore(const Symbol* a, const Symbol* b) {
  const size_t sizeA = storageSize(*a);
  const size_t sizeB = storageSize(*b);
  return sizeA != sizeB ? sizeA > sizeB : a->position < b->position;
}

std::vector<Symbol*> Scope::symbolsInStorageOrder() const {
  std::vector<Symbol*> ordered = symbols;
  std::stable_sort(ordered.begin(), ordered.end(), storageOrderBefore);
  return ordered;
}

std::vector<Symbol*> Scope::variables() const {
  std::vector<Symbol*> cells = symbolsInStorageOrder();
  std::erase_if(cells, [](const Symbol* symbol) {
    return !isVariable(symbol->typeModifier) && symbol->typeModifier != TypeModifier::Constant;
  });
  return cells;
}

Scope* openScope(Symbol* owner, ScopeKind kind, TypeModifier defaultModifier) {
  if (const auto open = openScopesByName.find(owner->name); open != openScopesByName.end()) {
    reportRedefinedScope(*owner, open->second->location);
    if (kind == ScopeKind::NameSpace) return nullptr;
  }
  currentScope =
      allScopes.emplace_back(std::make_unique<Scope>(owner, currentScope, kind, defaultModifier)).get();
  currentScope->number = allScopes.size() - 1;
  scopeStack.push_back(currentScope);
  openScopesByName.emplace(owner->name, currentScope);
  return currentScope;
}

void closeScope() {
  const Scope* const closed = scopeStack.back();
  scopeStack.pop_back();
  currentScope = scopeStack.empty() ? nullptr : scopeStack.back();
  if (openScopesByName.at(closed->location.name) == closed) openScopesByName.erase(closed->location.name);
  if (closed->kind != ScopeKind::NameSpace)
    currentClassScope = currentMethodScope = currentFunctionScope = nullptr;
}

void destroyAllScopes() {
  currentScope = currentClassScope = currentMethodScope = currentFunctionScope = nullptr;
  scopeStack.clear();
  openScopesByName.clear();
  classScopes.clear();
  allScopes.clear();
  releaseSymbols();
  frameCellLimit = kNoLimit;
}

void limitFrameCells(size_t most) { frameCellLimit = most; }

void defineInScope(Scope* scope, Symbol* symbol, TypeModifier modifier) {
  place(*scope, *symbol, modifier);
  scope->symbolsByName[symbol->name] = symbol;
}

bool declareVariables(uint32_t type, Symbol* last) {
  std::vector<Symbol*> accepted;
  bool allAccepted = true;
  for (Symbol* symbol = last; symbol; symbol = symbol->previous) {
    symbol->declaredType = type;
    if (const Symbol* earlier = lookupSymbol(currentScope, symbol->name, false)) {
      reportRedefinedSym(*symbol, *earlier);
      allAccepted = false;
    } else {
      accepted.push_back(symbol);
    }
  }
  std::for_each(accepted.rbegin(), accepted.rend(),
                [](Symbol* symbol) { defineInScope(currentScope, symbol); });
  return allAccepted;
}

Symbol* lookupSymbol(const Scope* scope, std::string_view name, bool searchParents, TypeModifier modifier) {
  for (; scope; scope = searchParents ? scope->parent : nullptr) {
    const auto entry = scope->symbolsByName.find(name);
    if (entry == scope->symbolsByName.end()) continue;
    if (modifier == TypeModifier::None || entry->second->typeModifier == modifier) return entry->second;
  }
  return nullptr;
}

void noteUnusedVariables(const Scope& scope) {
  for (const auto& [name, symbol] : scope.symbolsByName) {
    const TypeModifier modifier = symbol->typeModifier;
    const bool noted = modifier == TypeModifier::LocalVariable || modifier == TypeModifier::ClassVariable;
    if (noted && !symbol->referenced) noteVariableNotUsed(*symbol);
  }
}

void registerClassScope(ClassSymbol* symbol, const Symbol* lastBase) {
  const auto [entry, isNew] = classScopes.emplace(symbol->className, currentClassScope);
  if (!isNew) return reportRedefinedScope(*symbol, entry->second->location);

  for (const Symbol* base = lastBase; base; base = base->previous) {
    symbol->inheritsFrom.push_back(static_cast<const ClassSymbol*>(base));
  }
  currentClassScope->cName =
      "QAL2_CL_" + symbol->nameSpace + "_" + symbol->className + "_" + std::to_string(symbol->versionID);
}

Scope* findClassScope(const ClassSymbol& symbol) {
  const auto entry = classScopes.find(symbol.className);
  return entry == classScopes.end() ? nullptr : entry->second;
}

const Scope* findScopeByName(const std::string& name, const Scope& alias) {
  const auto methods = alias.parent->methodsByName.find(name);
  if (methods == alias.parent->methodsByName.end()) return nullptr;

  const Scope* first = nullptr;
  for (const Scope* method : methods->second) {
    if (method == &alias) continue;
    if (method->methodSymbol().signature == alias.methodSymbol().signature) return method;
    if (!first) first = method;
  }
  return first;
}

MethodSymbol* defineMethod(MethodSymbol* method, const std::vector<const Symbol*>& arguments, bool unique) {
  const Symbol* const earlier = lookupSymbol(currentClassScope, method->name, false);
  if (earlier && !unique) reportRedefinedScope(*method, *earlier);
  method->unique = unique;
  packArguments(*method, arguments);
  beginBody(arguments);

  auto* const entry = newSymbol<MethodSymbol>(*method);
  // An instance variable keeps its name, so that the bodies that use it report nothing beyond the clash.
  if (earlier && earlier->typeModifier != TypeModifier::MethodName) {
    place(*currentClassScope, *entry, TypeModifier::MethodName);
  } else {
    defineInScope(currentClassScope, entry, TypeModifier::MethodName);
  }
  currentClassScope->methodsByName[method->name].push_back(currentScope);
  currentMethodScope = currentScope;
  currentMethodScope->cName =
      currentClassScope->cName + "_" + method->name + "_" + std::to_string(method->signature);
  return entry;
}

void defineNewFunction(FunctionSymbol* function) {
  Scope* const enclosing = currentScope->parent;
  if (FunctionSymbol* earlier = lookupFunction(enclosing, function->name)) {
    if (earlier->body) reportRedefinedScope(*function, earlier->body->location);
    earlier->body = currentScope;
  }
  function->body = currentScope;
  defineInScope(enclosing, function, TypeModifier::Function);

  beginBody(function->arguments);
  currentFunctionScope = currentScope;
  currentFunctionScope->cName = function->name;
  std::cout << "defineNewFunction linkagePrefix=" << function->name << '\n';
}

TemporarySymbol* makeTemporary(Scope* scope, uint32_t type) {
  auto* const temporary =
      newSymbol<TemporarySymbol>("__QAL2temp" + std::to_string(++scope->temporaryCount), type);
  temporary->referenced = true;
  place(*scope, *temporary, TypeModifier::None);
  return temporary;
}

Symbol* orbel::bindImplicitVariable(Symbol* symbol) {
  Scope* const body = currentBodyScope();
  const bool implicit =
      symbol->typeModifier == TypeModifier::LocalVariable && symbol->scope->kind == ScopeKind::Implicit;
  if (!implicit || !body) return symbol;

  Symbol*& local = body->implicitLocals[symbol];
  if (!local) {
    local = newSymbol(*symbol);
    local->scope = body;
    place(*body, *local, TypeModifier::LocalVariable);
  }
  return local;
}
