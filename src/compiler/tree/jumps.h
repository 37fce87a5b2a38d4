#pragma once

// What control flow is made of: places, and jumps to them.

#include "compiler/tree/expressions.h"

/// A place that can be jumped to or resumed at. Its codePosition is unique in the body.
class blockBoundary : public parseNode {
 public:
  blockBoundary(parseNode* next, const char* comment, const ParseLocation* place = nullptr);

  int32_t codePositionsUsed() const override { return 1; }
  void lower(orbel::Lowering& code) override;

  const char* comment;

 protected:
  void listHead(std::ostream& out) const override;
  void listRest(std::ostream& out, bool whole) const override;
  void listLine(std::ostream& out) const override;
};

namespace orbel {

class Jump : public parseNode {
 public:
  int32_t codePositionsUsed() const override { return 1; }
  const parseNode* jumpTarget() const override { return target; }

  const blockBoundary* target;

 protected:
  Jump(uint32_t opCode, blockBoundary* target);

  void listJump(std::ostream& out, const std::string& what) const;
};

}  // namespace orbel

class unconditionalJump : public orbel::Jump {
 public:
  explicit unconditionalJump(blockBoundary* target) : Jump(orbel::kUnconditionalJump, target) {}

  void lower(orbel::Lowering& code) override;

 protected:
  void listLine(std::ostream& out) const override;
};

class conditionalJump : public orbel::Jump {
 public:
  conditionalJump(bool jumpIfNonZero, blockBoundary* target, exprNode* condition);

  void lower(orbel::Lowering& code) override;

  bool jumpIfNonZero;

 protected:
  void listLine(std::ostream& out) const override;
};

class resetIterator : public parseNode {
 public:
  explicit resetIterator(Symbol* setSymbol) : parseNode(orbel::kResetIterator), setSymbol(setSymbol) {}

  int32_t codePositionsUsed() const override { return 1; }
  void lower(orbel::Lowering& code) override;

  Symbol* setSymbol;

 protected:
  void listLine(std::ostream& out) const override;
};

/// Fetches a set's next member into a variable of type `any`, or jumps when none is left.
class iteratorJump : public orbel::Jump {
 public:
  iteratorJump(blockBoundary* target, exprNode* valueNode, Symbol* setSymbol)
      : Jump(orbel::kIteratorJump, target), setSymbol(setSymbol), valueNode(valueNode) {}

  int32_t codePositionsUsed() const override { return 1 + valueNode->codePositionsUsed(); }
  void lower(orbel::Lowering& code) override;

  Symbol* setSymbol;
  exprNode* valueNode;

 protected:
  void listLine(std::ostream& out) const override;
};
