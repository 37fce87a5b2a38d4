#include "zem/interpreter/decoding.h"

#include <unordered_set>

#include "bytecode/operands.h"
#include "types/values/ZEMarray.h"

namespace orbel {
namespace {

uint32_t wordAt(const ZEMtype& code, uint32_t position) {
  return code.isArray() ? code.asArray()[position].value.ui : 0;
}

}  // namespace

DecodedInstruction::DecodedInstruction(const ZEMtype& code, uint32_t at)
    : position(at), opcodeWord(wordAt(code, at)), instruction(findInstruction(opcodeWord)) {
  if (instruction == nullptr) return;
  size_t count = instruction->operands.size();
  if (role(0) == OperandRole::Function) count += FunctionName{wordAt(code, at + 1)}.argumentCount();
  while (operands.size() < count) operands.push_back(wordAt(code, nextPosition()));
}

std::vector<DecodedInstruction> decodeBody(const ZEMtype& code) {
  std::vector<DecodedInstruction> body;
  std::unordered_set<uint32_t> decoded;
  for (std::vector<uint32_t> starts{0}; !starts.empty();) {
    uint32_t position = starts.back();
    starts.pop_back();
    while (decoded.insert(position).second) {
      const DecodedInstruction& found = body.emplace_back(code, position);
      if (found.instruction == nullptr) break;
      if (found.instruction->operands.ends_with(static_cast<char>(OperandRole::Target))) {
        starts.push_back(found.operands.back());
      }
      position = found.nextPosition();
    }
  }
  return body;
}

}  // namespace orbel
