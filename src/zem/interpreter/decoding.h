#pragma once

#include <cstdint>
#include <vector>

#include "bytecode/instructions.h"
#include "types/values/ZEMtype.h"

namespace orbel {

/// One instruction as it stands in a code body.
struct DecodedInstruction {
  /// A position without an element reads as the word 0, which is no opcode.
  DecodedInstruction(const ZEMtype& code, uint32_t at);

  Opcode opcode() const { return Opcode{opcodeWord}; }
  OperandRole role(size_t operand) const {
    const std::string_view roles = instruction->operands;
    return operand < roles.size() ? OperandRole{roles[operand]} : OperandRole::Value;
  }
  bool writes(size_t operand) const {
    return role(operand) == OperandRole::Destination || role(operand) == OperandRole::Container;
  }
  bool namesCell(size_t operand) const { return writes(operand) || role(operand) == OperandRole::Value; }
  /// The word of the n-th operand that names a cell.
  uint32_t cellWord(size_t n) const { return operands[role(0) == OperandRole::Function ? n + 1 : n]; }
  uint32_t nextPosition() const { return position + 1 + static_cast<uint32_t>(operands.size()); }

  uint32_t position;
  uint32_t opcodeWord;
  const Instruction* instruction;  ///< Null for an opcode that does not exist.
  std::vector<uint32_t> operands;  ///< With a function call's arguments.
};

/// The instructions that execution can reach from position 0, and those that lie between them. Each is
/// followed by its successor, unless it is no instruction or its successor came earlier.
std::vector<DecodedInstruction> decodeBody(const ZEMtype& code);

}  // namespace orbel
