#include "compiler/emit/QAL2CodeWriter.h"

#include <utility>

#include "compiler/diagnostics.h"
#include "compiler/symbols/constants.h"

namespace orbel {
namespace {

uint32_t initialType(const Symbol& local) {
  constexpr TagSet kStartAsNil(ZEM_OID, ZEM_NLM, ZEM_POINTER, ZEM_ANY);
  const uint32_t tag = tagOf(local.declaredType);
  return kStartAsNil.contains(tag) ? ZEM_NIL : tag;
}

}  // namespace

ZEMarray QAL2CodeWriter::emitQAL2methodCode(const std::vector<Symbol*>& locals, const Steps& body) {
  place_ = body.front().location;
  emitFileName(*place_);
  int32_t slot = 0;
  for (Symbol* local : locals) {
    local->index = slot++;
    emitInitialization(*local, initialType(*local));
  }
  for (const Step& step : body) emitStep(step);
  emit(Opcode::Exit);

  const auto addresses = std::exchange(addresses_, {});
  for (const auto& [position, target] : std::exchange(fixUps_, {})) words_[position] = addresses.at(target);
  return std::exchange(words_, {});
}

void QAL2CodeWriter::emitStep(const Step& step) {
  place_ = step.location;
  switch (step.kind) {
    case StepKind::Boundary:
      addresses_[step.boundary] = words_.size();
      [[fallthrough]];
    case StepKind::NoteLine:
      emit(Opcode::DebugLine);
      return emit(step.location->lineNumber);
    case StepKind::NoteFile:
      return emitFileName(*step.location);
    case StepKind::NoteModified:
      return emit(Opcode::ObjModified);
    case StepKind::Jump:
      return emitJump(Opcode::Jump, step);
    case StepKind::JumpIfZero:
      return emitJump(Opcode::JumpZero, step);
    case StepKind::JumpIfNotZero:
      return emitJump(Opcode::JumpNotZero, step);
    case StepKind::NextMember:
      return emitJump(Opcode::JumpIterator, step);
    case StepKind::ResetIterator:
      emitTypeCheck(step.sources[0], ZEM_SET);
      return emitInstruction(Opcode::ResetIterator, step);
    case StepKind::CheckType:
      return emitTypeCheck(step.sources[0], step.type);
    case StepKind::Initialize:
      return emitInitialization(*step.destination, step.type);
    case StepKind::Convert:
      emitInitialization(*step.destination, step.type);
      return emitInstruction(Opcode::PlusEquals, step);
    case StepKind::Operation:
    case StepKind::Subscript:
    case StepKind::Send:
      return emitInstruction(step.opcode, step);
    case StepKind::CallFunction:
      return emitFunctionCall(step);
    case StepKind::CallMethod:
      return emitInstruction(Opcode::CallMethod, step);
    case StepKind::Return:
      return emitInstruction(Opcode::Return, step);
    case StepKind::Exit:
      return emit(Opcode::Exit);
  }
}

void QAL2CodeWriter::emitFunctionCall(const Step& step) {
  const uint16_t name = qal2Dereference(*literalSymbol(step.function->name, *place_)).index();
  emit(step.function->varArgs ? Opcode::FunctionCallWithSet : Opcode::FunctionCall);
  emit(FunctionName::of(name, step.sources.size()).word);
  emitOperands(step);
}

void QAL2CodeWriter::emitJump(Opcode opcode, const Step& step) {
  emitInstruction(opcode, step);
  fixUps_.emplace_back(words_.size(), step.boundary);
  emit(uint32_t{0});
}

void QAL2CodeWriter::emitInitialization(const Symbol& local, uint32_t type) {
  emit(Opcode::InitAsType);
  emit(localSlot(local).word);
  emit(type);
}

void QAL2CodeWriter::emitTypeCheck(Symbol* cell, uint32_t type) {
  emit(Opcode::TypeCheck);
  emit(cell);
  emit(type);
}

void QAL2CodeWriter::emitFileName(const ParseLocation& place) {
  emit(Opcode::DebugFile);
  emit(literalSymbol(place.fileName, place));
}

void QAL2CodeWriter::emitInstruction(Opcode opcode, const Step& step) {
  emit(opcode);
  emitOperands(step);
}

void QAL2CodeWriter::emitOperands(const Step& step) {
  if (step.destination) emit(step.destination);
  for (Symbol* source : step.sources) emit(source);
}

Operand QAL2CodeWriter::qal2Dereference(Symbol& cell) {
  // A named constant of a method or class has a slot too, but is read from the table.
  switch (cell.typeModifier) {
    case TypeModifier::Constant:
      // The table refuses a constant beyond an operand's reach as it is added.
      return Operand::of(OperandKind::Constant,
                         static_cast<uint16_t>(static_cast<ConstSymbol&>(cell).tableSubscript));
    case TypeModifier::GlobalVariable:
      if (cell.index == Symbol::kUnnumbered) cell.index = globalCount_++;
      return Operand::of(OperandKind::Global, narrow(cell.index, "global variables"));
    case TypeModifier::ClassVariable:
      return Operand::of(OperandKind::InstanceVariable, narrow(cell.index, "instance variables"));
    case TypeModifier::MethodArgument:
    case TypeModifier::Predefined: {
      const auto& name = static_cast<ThreadSymbol&>(cell);
      return Operand::of(name.registerNumber, narrow(name.argumentIndex, "arguments"));
    }
    default:
      return localSlot(cell);
  }
}

Operand QAL2CodeWriter::localSlot(const Symbol& local) {
  return Operand::of(OperandKind::Local, narrow(local.index, "local variables and temporaries"));
}

uint16_t QAL2CodeWriter::narrow(size_t index, const char* what) {
  if (index > kMaxOperandIndex && !std::exchange(overflowed_, true)) {
    reportParseError(std::string("too many ") + what, *place_);
  }
  return static_cast<uint16_t>(index);
}

}  // namespace orbel
