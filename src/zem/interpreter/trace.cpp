#include "zem/interpreter/trace.h"

#include "utils/logging/LogManager.h"
#include "zem/threads/ZEMthread.h"

namespace orbel {
namespace {

constexpr uint32_t kDefaultMask = kLogInfo | kLogWarning | kLogError | kLogFatal;

/// What follows an instruction's name in its record.
void appendDetails(LogMessageRecord& record, const DecodedInstruction& decoded,
                   std::span<ZEMtype* const> cells, bool jumped) {
  const std::vector<uint32_t>& word = decoded.operands;
  const auto value = [cells](size_t operand) { return Shown{cells[operand]->target()}; };
  const auto columns = [&record](const auto&... pieces) {
    static_cast<void>(((record << "\t" << pieces), ...));
  };

  switch (decoded.opcode()) {
    case Opcode::ObjModified:
    case Opcode::Exit:
    case Opcode::NoOp:
      return;
    case Opcode::FunctionCall:
    case Opcode::FunctionCallWithSet:
    case Opcode::Send:
    case Opcode::SendAndWait:
      return columns("");
    case Opcode::InitAsType:
    case Opcode::TypeCheck:
      return columns(word[0], ZEMtypeName(word[1]));
    case Opcode::Store:
    case Opcode::LogicalNot:
      return columns(word[1], value(1));
    case Opcode::CallMethod:
      return columns(value(0), value(1));
    case Opcode::Return:
      columns(word[0], "result=");
      record << value(0);
      return;
    case Opcode::DebugLine:
      return columns(static_cast<int32_t>(word[0]));
    case Opcode::DebugFile:
      return columns(word[0], cells[0]->target());
    case Opcode::ResetIterator:
    case Opcode::Jump:
      return columns(word[0]);
    case Opcode::JumpZero:
    case Opcode::JumpNotZero:
      return columns(word[1], value(0));
    case Opcode::JumpIterator:
      return columns(word[2], int32_t{jumped});
    default:
      // What remains computes: from two values, or from one into its destination.
      return word.size() == 3 ? columns(value(1), value(2)) : columns(word[1], value(1), Shown{*cells[0]});
  }
}

}  // namespace

Qal2Component::Qal2Component() : node(sharedVariableRoot, "qal2"), mask(node, "qal2_logMask", kDefaultMask) {
  LogManager::registerComponent("qal2", &mask, kDefaultMask);
}

Immortal<Qal2Component> qal2Component;

bool isTracedAfterwards(Opcode opcode) {
  return opcode == Opcode::InitAsType || opcode == Opcode::DebugLine || opcode == Opcode::ResetIterator ||
         opcode == Opcode::JumpIterator || opcode == Opcode::LogicalNot || opcode == Opcode::UMinus;
}

void traceInstruction(const ZEMthread& thread, const DecodedInstruction& decoded,
                      std::span<ZEMtype* const> cells, bool jumped) {
  if (!qal2Out.enabled(kLogTrace) || isElementReference(decoded.opcode())) return;
  const LogSite site{thread.sourceFile != nullptr ? thread.sourceFile : "[nofile]", thread.sourceLine};
  LogMessageRecord record(*qal2Out.manager, kLogTrace, site);
  record << uint64_t{decoded.position} + 1 << "\t" << decoded.opcodeWord << "\t" << decoded.instruction->name;
  appendDetails(record, decoded, cells, jumped);
  record.writeLine();
}

}  // namespace orbel
