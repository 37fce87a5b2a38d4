#pragma once

// Everything that a source file names, and the cells that the compiler adds. Symbols are made by
// newSymbol and last until destroyAllScopes, so pointers to them own nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/operands.h"
#include "compiler/symbols/ParseLocation.h"
#include "compiler/symbols/type_words.h"

struct Scope;

/// What kind of name a symbol is.
enum class TypeModifier : uint32_t {
  None = 0,
  GlobalVariable = 1,
  Function = 2,
  LocalVariable = 3,   ///< Also the temporaries of a body.
  MethodArgument = 4,  ///< A ThreadSymbol; also the arguments of a function block.
  Constant = 5,        ///< A ConstSymbol.
  ClassVariable = 6,
  ClassName = 7,
  MethodName = 8,
  Temporary = 9,
  Predefined = 10,  ///< A ThreadSymbol.
  FunctionHeader = 11,
  StructMember = 12,
};

/// How far the cell of a symbol with a numeric type can be trusted to hold that kind.
enum class KindGuarantee {
  Exact,
  SomeInteger,  ///< The right number, perhaps in another kind: the encoding narrows 64-bit values.
  None,         ///< Whatever a caller or a function put there.
};

class Symbol : public SymbolNameAndLocation {
 public:
  static constexpr int32_t kUnnumbered = -1;

  explicit Symbol(std::string name, TypeModifier modifier = TypeModifier::None, uint32_t type = ZEM_ANY);

  void print(std::ostream& out) const override;
  virtual bool equals(const Symbol& other) const;
  virtual KindGuarantee guarantee() const;
  virtual bool isRegister(orbel::Register /*name*/) const { return false; }

  /// Whether the cell always holds a number of exactly the declared kind.
  bool holdsExactNumber() const {
    return orbel::isStaticNumber(declaredType) && guarantee() == KindGuarantee::Exact;
  }

  /// Whether the cell points to an element of a container.
  bool isElementReference() const { return orbel::tagOf(declaredType) == ZEM_POINTER; }

  uint32_t declaredType;

  /// The declared type for variables that a native module keeps as plain numbers, otherwise `any`.
  uint32_t storageType = ZEM_ANY;

  bool referenced = false;

  /// In a list of declared names, arguments, prototypes or base classes, the one before.
  Symbol* previous = nullptr;

  Scope* scope;           ///< The scope that was current when the symbol was made.
  uint32_t position = 0;  ///< The order of definition in its scope, from 1; 0 while undefined.
  TypeModifier typeModifier;
  int32_t index = kUnnumbered;  ///< A slot number, for the writer to give.
};

class ClassSymbol : public Symbol {
 public:
  ClassSymbol(std::string nameSpace, const std::string& className, uint32_t versionID);

  void print(std::ostream& out) const override;
  bool equals(const Symbol& other) const override;

  std::vector<const ClassSymbol*> inheritsFrom;  ///< The base written last comes first.
  std::string nameSpace;
  std::string className;
  uint32_t versionID;
  bool uniqueBaseClass = false;
};

class MethodSymbol : public Symbol {
 public:
  explicit MethodSymbol(std::string name) : Symbol(std::move(name)) {}

  bool equals(const Symbol& other) const override;

  uint32_t signature = 0;
  uint32_t anyMask = 0;
  bool unique = false;
};

class FunctionSymbol : public Symbol {
 public:
  FunctionSymbol(const Symbol& identifier, uint32_t returnType);

  void print(std::ostream& out) const override;

  uint32_t timesCalled = 0;
  uint32_t returnType;
  std::vector<const Symbol*> arguments;
  bool varArgs = false;
  bool hasCppLinkage = false;

  /// The scope of the function block of this name. A prototype gets it when the block follows.
  const Scope* body = nullptr;
};

class ConstSymbol : public Symbol {
 public:
  /// Takes its type from the constant table's entry.
  ConstSymbol(std::string name, uint32_t tableSubscript);

  void print(std::ostream& out) const override;
  bool equals(const Symbol& other) const override;
  KindGuarantee guarantee() const override;

  uint32_t tableSubscript;
};

class TemporarySymbol : public Symbol {
 public:
  TemporarySymbol(std::string name, uint32_t type) : Symbol(std::move(name), TypeModifier::Temporary, type) {}

  void print(std::ostream& out) const override;
  KindGuarantee guarantee() const override;

  bool takesFunctionResult = false;
};

/// A register of the running thread, or an argument.
class ThreadSymbol : public Symbol {
 public:
  ThreadSymbol(std::string name, uint32_t type, orbel::Register registerNumber, uint32_t argumentIndex = 0)
      : Symbol(std::move(name), TypeModifier::Predefined, type),
        registerNumber(registerNumber),
        argumentIndex(argumentIndex) {}

  void print(std::ostream& out) const override;
  KindGuarantee guarantee() const override;
  bool isRegister(orbel::Register name) const override { return name == registerNumber; }

  orbel::Register registerNumber;
  uint32_t argumentIndex;
};

namespace orbel {

void keepSymbol(std::unique_ptr<Symbol> symbol);
void releaseSymbols();

template <class Kind = Symbol, class... Arguments>
Kind* newSymbol(Arguments&&... arguments) {
  auto symbol = std::make_unique<Kind>(std::forward<Arguments>(arguments)...);
  Kind* const address = symbol.get();
  keepSymbol(std::move(symbol));
  return address;
}

}  // namespace orbel
