#pragma once

// Expression nodes. Building one checks its types and makes the temporary for its value.

#include "compiler/symbols/Symbol.h"
#include "compiler/tree/parseNode.h"

class ZEMtype;

class exprNode : public parseNode {
 public:
  /// A node without parts or value.
  explicit exprNode(uint32_t opCode) : parseNode(opCode) {}

  /// An operator, a subscript or an argument pair. A unary operator has no right operand.
  exprNode(uint32_t opCode, exprNode* leftOperand, exprNode* rightOperand);

  exprNode* leftOperand() const { return static_cast<exprNode*>(left); }
  exprNode* rightOperand() const { return static_cast<exprNode*>(right); }
  exprNode* destination() const { return static_cast<exprNode*>(result); }

  void lower(orbel::Lowering& code) override;

  Symbol* symbol = nullptr;  ///< Where the value lives.
  uint32_t valueType = ZEM_NIL;

  /// The variable that `symbol` is, or is an element of.
  const Symbol* rootVariable = nullptr;

  /// Whether evaluating this stores into a variable or lets other code run.
  bool hasEffects = false;

 protected:
  /// Makes a temporary the place of the value.
  void yieldTemporary(uint32_t type);

  void listHead(std::ostream& out) const override;
  void listRest(std::ostream& out, bool whole) const override;
};

namespace orbel {

/// An operand that the writers name directly, so that it has no steps.
class Leaf : public exprNode {
 public:
  int32_t codePositionsUsed() const override { return 1; }
  void lower(Lowering& /*code*/) override {}

 protected:
  Leaf(uint32_t opCode, Symbol* cell);

  void listHead(std::ostream& /*out*/) const override {}
  void listRest(std::ostream& out, bool /*whole*/) const override { listLine(out); }
};

}  // namespace orbel

class loadConstant : public orbel::Leaf {
 public:
  explicit loadConstant(ConstSymbol* constant);
  explicit loadConstant(const ZEMtype& value);

  uint32_t constantIndex;

 protected:
  void listLine(std::ostream& out) const override;
};

/// A reference to a variable, which marks it as used.
class getAddress : public orbel::Leaf {
 public:
  explicit getAddress(Symbol* variable);

 protected:
  void listLine(std::ostream& out) const override;
};

/// Starts as a subscript for writing; see makeReadOnly.
class subscriptArray : public exprNode {
 public:
  subscriptArray(exprNode* container, exprNode* subscript);

  /// Of a read-only subscript. The store that one for writing belongs to lowers that.
  void lower(orbel::Lowering& code) override;

 protected:
  void listHead(std::ostream& /*out*/) const override {}
  void listRest(std::ostream& out, bool whole) const override;
};

/// An assignment or compound assignment of `left` to `result`.
class storeOperation : public exprNode {
 public:
  storeOperation(exprNode* target, exprNode* source, uint32_t opCode = ASSIGNMENT);

  void lower(orbel::Lowering& code) override;

 protected:
  void listHead(std::ostream& out) const override;
  void listRest(std::ostream& out, bool whole) const override;

 private:
  void assign(orbel::Lowering& code, Symbol* value) const;
  void combine(orbel::Lowering& code, Symbol* value) const;
};

/// A copy of what `right` refers to. The language has no construct for it.
class dereferenceLvalue : public exprNode {
 public:
  explicit dereferenceLvalue(exprNode* lvalue);

 protected:
  void listHead(std::ostream& /*out*/) const override {}
  void listRest(std::ostream& out, bool whole) const override;
};

/// The node for a name in an expression. An unknown name is reported and stands for nil.
exprNode* referenceIdentifier(const SymbolNameAndLocation& identifier);

/// Turns the subscripts of an lvalue that is only read into read-only ones.
void makeReadOnly(exprNode* lvalue);

namespace orbel {

/// The lvalue itself, or nil after an error if it names a function or a method.
exprNode* requireVariable(exprNode* lvalue);

/// Stores the value into a new temporary.
storeOperation* storeInTemporary(exprNode* value, uint32_t type = ZEM_ANY);

}  // namespace orbel
