#pragma once

// The nodes that the grammar's expression rules make.

#include "compiler/symbols/constants.h"
#include "compiler/tree/calls.h"
#include "types/values/ZEMfunctions.h"

namespace orbel {

inline exprNode* operation(uint32_t code, exprNode* left, exprNode* right = nullptr) {
  return newNode<exprNode>(code, left, right);
}

inline exprNode* assignment(uint32_t code, exprNode* target, exprNode* source) {
  return newNode<storeOperation>(requireVariable(target), source, code);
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
