#pragma once

#include "compiler/tree/Step.h"
#include "compiler/tree/expressions.h"

class loopScope;

namespace orbel {

/// Turns a body's tree into steps. The nodes say what they do in terms of the operations here, which
/// keep the language's two promises: a value of a numeric type has that kind at run time, and no
/// element is used after its container may have changed.
class Lowering {
 public:
  /// The body's scope must be current, since it gains temporaries.
  static Steps lowerBody(parseNode* body);

  /// Adds the steps of a tree, which may be null.
  void walk(parseNode* tree);

  /// Adds a step. Unless it has a location, it takes that of the node being lowered. A step that can show
  /// the thread's line, in an exception or a failure, is preceded by a note of its line when the line
  /// noted last is another.
  void add(Step step);
  void operate(Opcode opcode, Symbol* destination, Symbol* first, Symbol* second = nullptr);
  void initialize(Symbol* temporary, uint32_t tag);
  void jump(StepKind kind, const blockBoundary* target, std::vector<Symbol*> sources = {});
  void subscript(const exprNode& node, Symbol* container, Symbol* key);
  void checkType(Symbol* cell, uint32_t tag);

  /// A cell that holds the value of an expression which has been walked, in the kind of its type.
  Symbol* valueOf(const exprNode& expression) { return valueOf(expression.symbol, expression.valueType); }
  Symbol* valueOf(Symbol* cell, uint32_t valueType);

  /// The cell's value as the numeric kind; checked first unless it is known to be a number.
  Symbol* convert(Symbol* cell, uint32_t tag);

  /// A temporary with the cell's present value.
  Symbol* copy(Symbol* cell);

  /// The cell, or a copy if it refers to an element and code with effects runs before it is used.
  Symbol* protect(Symbol* cell, bool effectsFollow);

  /// Like valueOf, in a kind that a container accepts as a key.
  Symbol* keyOf(const exprNode& subscript);

  /// Adds the steps that make the symbol of an lvalue ready to be written.
  void prepareTarget(const exprNode& lvalue);

  /// Precedes a store into the variable or into one of its elements.
  void noteStoreInto(const Symbol* variable);

  /// Where `break` and `continue` go, or null.
  blockBoundary* currentBreakTarget() const;
  blockBoundary* currentContinueTarget() const;

  std::vector<const loopScope*> loopStack;

 private:
  /// Puts the tree's left spine on `pending_`, and gives its length.
  size_t postponeSpine(parseNode* tree);
  parseNode* nextPending();

  Symbol* evaluateTargetKey(const exprNode& element, bool effectsFollow);

  Steps steps_;
  std::vector<parseNode*> pending_;  ///< Nodes that wait for their left part to be lowered.
  const ParseLocation* location_ = nullptr;
  uint32_t notedLine_ = 0;  ///< The line of the last note or boundary, as the thread has it there.
};

/// Whether a store into one variable can change what the other holds, as with `argv` and an argument.
bool mayOverlap(const Symbol* a, const Symbol* b);

}  // namespace orbel
