#pragma once

// A node's operator code is the token of its operator or one of the codes below. Type checking adds
// the operand types to it, which makes the operator word.

#include <cstdint>

#include "bytecode/instructions.h"
#include "compiler/syntax/tokens.h"

namespace orbel {

inline constexpr uint32_t kLoadConstant = CONST_KEYWORD;
inline constexpr uint32_t kWriteSubscript = 513;
inline constexpr uint32_t kVariableReference = 514;
inline constexpr uint32_t kSequence = 515;
inline constexpr uint32_t kBlockBoundary = 516;
inline constexpr uint32_t kUnconditionalJump = 518;
inline constexpr uint32_t kConditionalJump = 519;
inline constexpr uint32_t kReadSubscript = 520;
inline constexpr uint32_t kDereference = 521;
inline constexpr uint32_t kArgumentPair = 522;
inline constexpr uint32_t kExpressionList = 523;
inline constexpr uint32_t kSend = 524;
inline constexpr uint32_t kFunctionCall = 525;
inline constexpr uint32_t kMethodCall = 526;
inline constexpr uint32_t kResetIterator = 527;
inline constexpr uint32_t kIteratorJump = 528;

inline constexpr uint32_t kOperatorCodeMask = 0x3FF;
inline constexpr int kRightTypeShift = 10;
inline constexpr int kLeftTypeShift = 18;

constexpr bool isComparison(uint32_t code) {
  return code == EQUALS || (code >= NOT_EQUALS && code <= GREATER_THAN);
}
constexpr bool isBinaryOperator(uint32_t code) {
  return isComparison(code) || (code >= OR && code <= LOGICAL_AND);
}
constexpr bool isUnaryOperator(uint32_t code) { return code == NOT || code == UMINUS; }

/// The instruction that carries out an operator, an assignment or a subscript.
Opcode instructionFor(uint32_t code);

}  // namespace orbel

/// Bits of the operator word: that operand's kind differs from the other's, or is open until run time.
inline constexpr uint32_t coerceLeftBit = 1U << 26;
inline constexpr uint32_t coerceBitRight = 1U << 27;

/// The operator as the source writes it.
const char* operatorText(uint32_t code);
