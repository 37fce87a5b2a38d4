#include "compiler/tree/jumps.h"

#include "compiler/tree/Lowering.h"

using namespace orbel;

blockBoundary::blockBoundary(parseNode* next, const char* comment, const ParseLocation* place)
    : parseNode(kBlockBoundary, nullptr, nullptr, next), comment(comment) {
  if (place) locateAt(*place);
}

void blockBoundary::lower(Lowering& code) {
  code.add({.kind = StepKind::Boundary, .location = this, .boundary = this});
  code.walk(right);
}

Jump::Jump(uint32_t opCode, blockBoundary* target) : parseNode(opCode), target(target) {
  ++target->jumpReferences;
}

void unconditionalJump::lower(Lowering& code) {
  code.jump(StepKind::Jump, target);
  code.walk(right);
}

conditionalJump::conditionalJump(bool jumpIfNonZero, blockBoundary* target, exprNode* condition)
    : Jump(kConditionalJump, target), jumpIfNonZero(jumpIfNonZero) {
  left = condition;
}

void conditionalJump::lower(Lowering& code) {
  Symbol* const condition = code.valueOf(*static_cast<const exprNode*>(left));
  code.jump(jumpIfNonZero ? StepKind::JumpIfNotZero : StepKind::JumpIfZero, target, {condition});
}

void resetIterator::lower(Lowering& code) {
  code.add({.kind = StepKind::ResetIterator, .sources = {setSymbol}});
}

void iteratorJump::lower(Lowering& code) {
  code.noteStoreInto(valueNode->symbol);
  code.add({.kind = StepKind::NextMember,
            .destination = valueNode->symbol,
            .sources = {setSymbol},
            .boundary = target});
}
