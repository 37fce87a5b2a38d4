#pragma once

// The three ways in which a body reaches other code: function calls, method calls and sends.

#include <vector>

#include "compiler/tree/expressions.h"

class blockBoundary;

/// An argument list, or the members of a set written in braces. Each argument is a store into a
/// temporary of its own.
class exprList : public exprNode {
 public:
  /// The tree is null, one argument, or argument pairs.
  exprList(exprNode* argumentTree, bool asSet);

  /// Makes the arguments travel as one set, which is the list's value.
  void makeArgumentSet();

  int32_t codePositionsUsed() const override { return 1; }
  void lower(orbel::Lowering& code) override;

  std::vector<exprNode*> arguments;
  bool asSet = false;

 protected:
  void numberOtherParts(int32_t& counter) override;
};

class functionCall : public exprNode {
 public:
  functionCall(FunctionSymbol* function, exprList* argumentList);

  void lower(orbel::Lowering& code) override;

  exprList* argumentList;
  const FunctionSymbol* functionSymbol;

 protected:
  void numberOtherParts(int32_t& counter) override;

 private:
  void checkArguments() const;
  void lowerCall(orbel::Lowering& code) const;

  blockBoundary* end_;
};

/// `call`: runs a method of the same object in the same thread.
class callStatement : public exprNode {
 public:
  callStatement(exprNode* methodExpression, exprList* argumentList);

  int32_t codePositionsUsed() const override { return 1; }
  void lower(orbel::Lowering& code) override;

  exprNode* methodExpression;
  exprList* argumentList;

 protected:
  void numberOtherParts(int32_t& counter) override;

 private:
  Symbol* replyResult_;
};

class sendStatement : public parseNode {
 public:
  sendStatement(exprNode* methodExpression, exprList* argumentList, exprNode* destination,
                exprNode* fromClause, exprNode* timeoutClause);

  int32_t codePositionsUsed() const override { return 1; }
  void lower(orbel::Lowering& code) override;

  exprNode* methodExpression;
  exprList* argumentList;
  exprNode* destination;
  exprNode* fromClause;
  exprNode* timeoutClause;
  bool awaitReply = false;

 protected:
  void numberOtherParts(int32_t& counter) override;

 private:
  std::vector<exprNode*> partsInOrder() const;
};

/// The arguments of a tree of argument pairs, from left to right.
std::vector<exprNode*> flattenArguments(exprNode* argumentTree);

/// Notes the linkage of an `extern` block in its prototypes, a list given by its last.
void applyLinkage(std::string_view linkage, Symbol* lastPrototype);

namespace orbel {

/// A call of the named function. An unknown one is reported and stands for nil.
exprNode* callFunctionByName(const SymbolNameAndLocation& name, exprList* argumentList);

/// One of a method's registers, or a stand-in outside a method, where `call` and `send` are errors anyway.
exprNode* referenceRegister(Register name);

}  // namespace orbel
