#pragma once

// The blocks that introduce names. Open scopes form a stack; every scope stays in allScopes until
// the compilation ends, because the writers walk them after the parse.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/symbols/Symbol.h"

enum class ScopeKind {
  NameSpace,  ///< The file, a `global` block or a struct body.
  Implicit,
  Function,
  Class,
  Method,
};

struct Scope {
  Scope(Symbol* owner, Scope* parent, ScopeKind kind, TypeModifier defaultModifier)
      : owner(owner), parent(parent), defaultModifier(defaultModifier), location(*owner), kind(kind) {}

  /// The owner, for a scope of that kind.
  const ClassSymbol& classSymbol() const { return static_cast<const ClassSymbol&>(*owner); }
  const MethodSymbol& methodSymbol() const { return static_cast<const MethodSymbol&>(*owner); }
  const FunctionSymbol& functionSymbol() const { return static_cast<const FunctionSymbol&>(*owner); }

  std::vector<Symbol*> symbolsInStorageOrder() const;

  /// What takes a cell in an instance or a frame, in storage order: variables, temporaries and also
  /// named constants, but no arguments, registers or methods.
  std::vector<Symbol*> variables() const;

  Symbol* owner;
  Scope* parent;  ///< Where a lookup goes on. A method's parent is its class.
  std::optional<std::string> documentation;
  TypeModifier defaultModifier;
  SymbolNameAndLocation location;
  ScopeKind kind;
  size_t number = 0;  ///< Its place in allScopes.

  /// The last symbol defined under each name. Temporaries are left out, and so are a body's copies
  /// of `implicit` variables, whose names may therefore recur in `symbols`.
  std::map<std::string, Symbol*, std::less<>> symbolsByName;
  std::vector<Symbol*> symbols;  ///< In the order of definition.
  uint32_t temporaryCount = 0;
  size_t cellCount = 0;  ///< Of a method or function: how many of its symbols take a cell in the frame.

  /// Built from the source's names as they stand, and the same for two methods of one name and
  /// signature. An alias has that of its target.
  std::string cName;

  /// Of a class: its methods and aliases.
  std::unordered_map<std::string, std::vector<const Scope*>> methodsByName;

  /// Of an alias: the method that has the body.
  const Scope* implementation = nullptr;

  /// Of a method or function: its own local for each `implicit` variable that it uses.
  std::unordered_map<const Symbol*, Symbol*> implicitLocals;
};

inline Scope* currentScope = nullptr;
inline Scope* currentClassScope = nullptr;
inline Scope* currentMethodScope = nullptr;
inline Scope* currentFunctionScope = nullptr;

/// In the order of their creation.
inline std::vector<std::unique_ptr<Scope>> allScopes;

/// Makes a new scope current. One named like a scope that is still open is a fatal error; a name
/// space is then not opened, and the result is null.
Scope* openScope(Symbol* owner, ScopeKind kind, TypeModifier defaultModifier);
void closeScope();

/// Ends the compilation's scopes and symbols.
void destroyAllScopes();

/// With no modifier, the symbol takes the scope's default, or keeps its own if there is none.
void defineInScope(Scope* scope, Symbol* symbol, TypeModifier modifier = TypeModifier::None);

/// Defines a list of names, given by its last, in the current scope. Names that the scope already
/// has are reported and skipped, and make the result false.
bool declareVariables(uint32_t type, Symbol* last);

/// With a modifier, finds only symbols that have it.
Symbol* lookupSymbol(const Scope* scope, std::string_view name, bool searchParents,
                     TypeModifier modifier = TypeModifier::None);

bool storageOrderBefore(const Symbol* a, const Symbol* b);

void noteUnusedVariables(const Scope& scope);

/// Makes the current class known to later methods. The bases are a list given by its last.
void registerClassScope(ClassSymbol* symbol, const Symbol* lastBase);

/// Goes by the class name alone.
Scope* findClassScope(const ClassSymbol& symbol);

/// The method of the alias's class that it stands for, preferably one with its signature.
const Scope* findScopeByName(const std::string& name, const Scope& alias);

/// Completes the method whose scope is current, and enters it in its class.
MethodSymbol* defineMethod(MethodSymbol* method, const std::vector<const Symbol*>& arguments, bool unique);

/// Completes the function whose scope is current, and enters it in the enclosing scope.
void defineNewFunction(FunctionSymbol* function);

/// Caps the cells of a method's or function's frame for an output that addresses them by a narrow index, so
/// that a body with more is refused where it passes the cap rather than once it has been compiled. Ending
/// the scopes lifts the cap.
void limitFrameCells(size_t most);

/// A new cell in the scope, which its name does not find.
TemporarySymbol* makeTemporary(Scope* scope, uint32_t type);

namespace orbel {

/// The scope of the method or function being parsed, or null.
inline Scope* currentBodyScope() { return currentMethodScope ? currentMethodScope : currentFunctionScope; }

inline FunctionSymbol* lookupFunction(const Scope* scope, std::string_view name) {
  return static_cast<FunctionSymbol*>(lookupSymbol(scope, name, true, TypeModifier::Function));
}

/// The symbol itself, or for an `implicit` variable the current body's own local of that name.
Symbol* bindImplicitVariable(Symbol* symbol);

}  // namespace orbel
