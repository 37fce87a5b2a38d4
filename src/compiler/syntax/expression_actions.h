#pragma once

// The nodes that the grammar's expression rules make.

#include "compiler/symbols/constants.h"
#include "compiler/tree/calls.h"
#include "types/values/ZEMfunctions.h"

namespace orbel {

inline exprNode* operation(uint32_t code, exprNode* left, exprNode* right = nullptr) {
  return newNode<exprNode>(code, left, right);
}

/// Whether `target = source` reads `target = target + piece` for a string variable and a string piece. Then
/// the assignment and the append give the same text, with the same reports, since the variable is read
/// after the piece is computed either way; but only the append keeps the text where nothing else holds
/// it, while the sum copies it.
inline bool appendsToItself(const exprNode& target, const exprNode& source) {
  const auto isString = [](const exprNode& node) {
    return !isDynamic(node.valueType) && tagOf(node.valueType) == ZEM_STRING;
  };
  if (target.opCode != kVariableReference || source.operatorCode() != PLUS || !isString(target)) return false;
  const exprNode& left = *source.leftOperand();
  const exprNode& piece = *source.rightOperand();
  return left.opCode == kVariableReference && left.symbol == target.symbol && isString(piece);
}

inline exprNode* assignment(uint32_t code, exprNode* target, exprNode* source) {
  target = requireVariable(target);
  if (code == ASSIGNMENT && appendsToItself(*target, *source)) {
    return newNode<storeOperation>(target, source->rightOperand(), PLUS_EQUALS);
  }
  return newNode<storeOperation>(target, source, code);
}

/// `container.name`: the name is the key of an assoc, and its hash the subscript of anything else.
inline exprNode* memberAccess(exprNode* container, const std::string& name) {
  const bool isAssoc = tagOf(container->valueType) == ZEM_ASSOC;
  const ZEMtype key = isAssoc ? ZEMtype(name) : ZEMtype(ZEMhash(std::string_view(name)));
  return newNode<subscriptArray>(container, newNode<loadConstant>(key));
}

/// A reply goes to the sender, so a thread that waits for one names itself.
inline exprNode* defaultSender(bool replyExpected) {
  return referenceRegister(replyExpected ? Register::ThisThread : Register::ThisObject);
}

inline exprNode* defaultTimeout() {
  constexpr int32_t kSeconds = 5;
  return newNode<loadConstant>(ZEMtype(kSeconds));
}

}  // namespace orbel
