#pragma once

#include "compiler/emit/ModuleWriter.h"
#include "compiler/symbols/Scope.h"
#include "compiler/tree/expressions.h"

namespace orbel {

/// The grammar's actions for blocks and declarations, with the little that they remember between
/// rules. They open and close the scopes, and hand each finished block to the writer. A list of
/// symbols is given by its last.
class Declarations {
 public:
  explicit Declarations(ModuleWriter& writer) : writer_(writer) {}

  void beginImplicitBlock();

  void beginPrototype() { parameterCount_ = 0; }
  FunctionSymbol* prototype(uint32_t returnType, const Symbol& name, const Symbol* lastArgument);
  Symbol* argument(uint32_t type, Symbol* label);
  Symbol* unnamedArgument() const;

  void namedConstant(uint32_t type, const Symbol& name, const exprNode& value);
  void beginEnumeration() { enumValue_ = 0; }
  void enumItem(const Symbol& name);
  void enumItem(const Symbol& name, const ZEMtype& value);
  void beginEnumerationSet() { enumValue_ = 1; }
  void enumBit(const Symbol& name);

  void nameStruct(Symbol* name) { pendingStructSymbol_ = name; }
  /// False if no scope was opened.
  bool beginStructBody();

  void beginClass(ClassSymbol* symbol, bool unique);
  void endClass(ClassSymbol* symbol, const Symbol* lastBase);

  FunctionSymbol* beginFunction(uint32_t returnType, const Symbol& name);
  void functionHeader(FunctionSymbol* function, const Symbol* lastArgument);
  void endFunction(parseNode* body);

  void beginMethod(const ClassSymbol& className, const Symbol& name);
  void methodHeader(const Symbol* lastArgument, bool unique);
  void endMethod(parseNode* body);
  void alias(const Symbol& target);

  /// After a syntax error, undoes what the skipped statement had begun.
  void abandonStatement();

  /// Set from the `=` before a send up to that send's from-clause.
  bool replyExpected = false;

 private:
  ModuleWriter& writer_;
  uint32_t implicitBlockCount_ = 0;
  uint32_t parameterCount_ = 0;
  uint32_t enumValue_ = 0;
  Symbol* pendingStructSymbol_ = nullptr;
};

/// Gives the list's new last symbol.
Symbol* appendSymbol(Symbol* last, Symbol* symbol);

}  // namespace orbel
