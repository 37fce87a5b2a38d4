#include "compiler/tree/statements.h"

#include <utility>

#include "compiler/diagnostics.h"
#include "compiler/symbols/Scope.h"
#include "compiler/tree/Lowering.h"

using namespace orbel;

namespace {

/// The parts one after the other; any may be null.
parseNode* inOrder(const std::vector<parseNode*>& parts) {
  parseNode* list = nullptr;
  for (parseNode* part : parts) list = list ? sequence(list, part) : part;
  return list;
}

blockBoundary* boundary(const char* comment) { return newNode<blockBoundary>(nullptr, comment); }
parseNode* jumpTo(blockBoundary* target) { return newNode<unconditionalJump>(target); }
parseNode* jumpIf(exprNode* condition, blockBoundary* target) {
  return newNode<conditionalJump>(true, target, condition);
}
parseNode* jumpUnless(exprNode* condition, blockBoundary* target) {
  return newNode<conditionalJump>(false, target, condition);
}

/// The node, placed at the statement that it belongs to rather than where the parser made it.
template <typename Node>
Node* placedAt(const ParseLocation& statement, Node* node) {
  node->locateAt(statement);
  return node;
}

/// Fetches the next member and assigns it. Only a plain `any` variable takes it directly, and so
/// ends the loop as nil.
parseNode* fetchMember(exprNode* member, Symbol* set, blockBoundary* end) {
  if (member->opCode == kVariableReference && tagOf(member->valueType) == ZEM_ANY) {
    return placedAt(*member, newNode<iteratorJump>(end, member, set));
  }
  Symbol* const fetched = makeTemporary(currentScope, ZEM_ANY);
  return sequence(placedAt(*member, newNode<iteratorJump>(end, newNode<getAddress>(fetched), set)),
                  placedAt(*member, newNode<storeOperation>(member, newNode<getAddress>(fetched))));
}

void leaveBy(Lowering& code, const parseNode& statement, blockBoundary* target, const char* error) {
  if (!target) return reportParseError(error, statement);
  ++target->jumpReferences;
  code.jump(StepKind::Jump, target);
}

}  // namespace

loopScope::loopScope(const char* topComment, const char* endComment)
    : blockBoundary(nullptr, topComment), breakTarget(boundary(endComment)) {}

void loopScope::lower(Lowering& code) {
  code.loopStack.push_back(this);
  blockBoundary::lower(code);
  code.loopStack.pop_back();
}

whileLoop::whileLoop(exprNode* condition, parseNode* body)
    : loopScope("Top of WHILE Loop", "End of WHILE loop") {
  locateAt(*leftSpine<parseNode>(condition).front());
  continueTarget = this;
  right = inOrder({jumpUnless(condition, breakTarget), body, boundary("Bottom of WHILE loop body"),
                   jumpTo(this), breakTarget});
}

doLoop::doLoop(exprNode* condition, parseNode* body) : loopScope("Top of DO loop", "End of DO Loop") {
  continueTarget = boundary("Bottom of DO loop body");
  right = inOrder({body, continueTarget, jumpIf(condition, this), breakTarget});
}

forLoopOverSet::forLoopOverSet(exprNode* member, storeOperation* preparation, parseNode* body)
    : loopScope("Root of FOR-DO loop", "End of FOR Loop") {
  // The loop is made once its body has been read; what it does before and between passes belongs to
  // its first line, where the member is named.
  locateAt(*member);
  Symbol* const set = preparation->symbol;
  blockBoundary* const top = placedAt(*member, boundary("Top of FOR Loop"));
  continueTarget = boundary("Jump to top of FOR loop");
  right = inOrder({preparation, placedAt(*member, newNode<resetIterator>(set)), top,
                   fetchMember(member, set, breakTarget), body, continueTarget, jumpTo(top), breakTarget});
}

cStyleForLoop::cStyleForLoop(exprNode* initialization, exprNode* condition, exprNode* step, parseNode* body)
    : loopScope("Root of C-style FOR Loop", "End of C-style FOR Loop") {
  blockBoundary* const top = boundary("Top of FOR Loop");
  continueTarget = boundary("Per-Pass statements");
  right = inOrder({initialization, top, jumpUnless(condition, breakTarget), body, continueTarget, step,
                   jumpTo(top), breakTarget});
}

caseClause::caseClause(exprNode* value, parseNode* statements)
    : blockBoundary(statements, value ? "Top of CASE clause" : "Top of DEFAULT clause", value),
      value(value) {}

switchStatement::switchStatement(exprNode* value, caseClause* lastClause)
    : loopScope("Top of SWITCH statement", "End of SWITCH statement") {
  locateAt(*value);
  const uint32_t type = kNumericKinds.contains(value->valueType) ? value->valueType : ZEM_ANY;
  storeOperation* const evaluation = storeInTemporary(value, type);

  std::vector<parseNode*> parts = {evaluation};
  blockBoundary* otherwise = breakTarget;
  for (parseNode* node : leftSpine<parseNode>(lastClause)) {
    auto* const clause = static_cast<caseClause*>(node);
    if (clause->value) {
      parts.push_back(
          jumpIf(newNode<exprNode>(EQUALS, newNode<getAddress>(evaluation->symbol), clause->value), clause));
    } else if (std::exchange(otherwise, clause) != breakTarget) {
      reportParseError("more than one default in a switch", *clause);
    }
  }
  parts.insert(parts.end(), {jumpTo(otherwise), lastClause, breakTarget});
  right = inOrder(parts);
}

ifStatement::ifStatement(exprNode* condition, parseNode* thenPart, parseNode* elsePart)
    : parseNode(kBlockBoundary) {
  blockBoundary* const end = boundary("End of IF statement");
  blockBoundary* const otherwise = elsePart ? boundary("Top of ELSE clause") : end;
  left = jumpUnless(condition, otherwise);
  right = elsePart ? inOrder({thenPart, jumpTo(end), otherwise, elsePart, end}) : sequence(thenPart, end);
}

rpcSend::rpcSend(exprNode* destination, sendStatement* send) : parseNode(kBlockBoundary, nullptr, send) {
  send->awaitReply = true;
  right = newNode<storeOperation>(destination, referenceRegister(Register::ReplyResult));
}

void retStatement::lower(Lowering& code) {
  code.add({.kind = StepKind::Return, .sources = {code.valueOf(*static_cast<const exprNode*>(left))}});
}

void exitStatement::lower(Lowering& code) { code.add({.kind = StepKind::Exit}); }

void breakStatement::lower(Lowering& code) {
  leaveBy(code, *this, code.currentBreakTarget(), "break outside a loop or switch");
}

void continueStatement::lower(Lowering& code) {
  leaveBy(code, *this, code.currentContinueTarget(), "continue outside a loop");
}
