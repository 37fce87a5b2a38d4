#pragma once

// Statement nodes. A structured statement builds its boundaries and jumps as it is made.

#include "compiler/tree/calls.h"
#include "compiler/tree/jumps.h"

/// The boundary at the top of a statement that `break` leaves; `right` is the rest of it.
class loopScope : public blockBoundary {
 public:
  void lower(orbel::Lowering& code) override;

  blockBoundary* breakTarget;
  blockBoundary* continueTarget = nullptr;  ///< A switch has none.

 protected:
  loopScope(const char* topComment, const char* endComment);
};

class whileLoop : public loopScope {
 public:
  whileLoop(exprNode* condition, parseNode* body);
};

class doLoop : public loopScope {
 public:
  doLoop(exprNode* condition, parseNode* body);
};

class forLoopOverSet : public loopScope {
 public:
  /// The preparation stores the set into a temporary.
  forLoopOverSet(exprNode* member, storeOperation* preparation, parseNode* body);
};

class cStyleForLoop : public loopScope {
 public:
  cStyleForLoop(exprNode* initialization, exprNode* condition, exprNode* step, parseNode* body);
};

/// The boundary at which a clause's statements start; `left` is the clause before it.
class caseClause : public blockBoundary {
 public:
  caseClause(exprNode* value, parseNode* statements);

  exprNode* value;  ///< Null for `default`.
};

class switchStatement : public loopScope {
 public:
  switchStatement(exprNode* value, caseClause* lastClause);
};

class ifStatement : public parseNode {
 public:
  ifStatement(exprNode* condition, parseNode* thenPart, parseNode* elsePart);
};

/// A send that waits for the reply and stores it.
class rpcSend : public parseNode {
 public:
  rpcSend(exprNode* destination, sendStatement* send);
};

class retStatement : public parseNode {
 public:
  explicit retStatement(exprNode* value) : parseNode(RETURN, nullptr, value) {}
  void lower(orbel::Lowering& code) override;
};

class exitStatement : public parseNode {
 public:
  exitStatement() : parseNode(EXIT) {}
  void lower(orbel::Lowering& code) override;
};

class breakStatement : public parseNode {
 public:
  breakStatement() : parseNode(BREAK) {}
  void lower(orbel::Lowering& code) override;
};

class continueStatement : public parseNode {
 public:
  continueStatement() : parseNode(CONTINUE) {}
  void lower(orbel::Lowering& code) override;
};
