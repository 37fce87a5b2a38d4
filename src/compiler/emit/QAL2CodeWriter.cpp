#include "compiler/emit/QAL2CodeWriter.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "compiler/diagnostics.h"
#include "compiler/settings.h"
#include "compiler/symbols/constants.h"

namespace orbel {
namespace {

uint32_t initialType(const Symbol& local) {
  constexpr TagSet kStartAsNil(ZEM_OID, ZEM_NLM, ZEM_POINTER, ZEM_ANY);
  const uint32_t tag = tagOf(local.declaredType);
  return kStartAsNil.contains(tag) ? ZEM_NIL : tag;
}

/// Where a temporary's value lives: from the step that gives it one to the last that names it.
struct Span {
  size_t first = SIZE_MAX;
  size_t last = 0;
  bool shareable = true;
};

/// A temporary may share its slot when its span is one straight run that no jump enters, and it starts
/// with a step that makes its cell anew by INIT_AS_TYPE (an initialisation or a conversion): then every
/// step that names it sees only what the run gave it, in whichever slot it lives, and no value of another
/// temporary, a pointer least of all, meets it.
std::unordered_map<const Symbol*, Span> spansOfTemporaries(const std::vector<Symbol*>& locals,
                                                           const Steps& body) {
  std::unordered_map<const Symbol*, Span> spans;
  for (const Symbol* local : locals) {
    if (dynamic_cast<const TemporarySymbol*>(local) != nullptr) spans[local];
  }
  std::vector<size_t> entries;
  for (size_t index = 0; index < body.size(); ++index) {
    const Step& step = body[index];
    if (step.kind == StepKind::Boundary) entries.push_back(index);
    const auto note = [&](const Symbol* cell, bool written) {
      const auto found = spans.find(cell);
      if (found == spans.end()) return;
      Span& span = found->second;
      if (span.first == SIZE_MAX) {
        span.first = index;
        span.shareable = written && (step.kind == StepKind::Initialize || step.kind == StepKind::Convert);
      } else if (span.first == index && !written) {
        span.shareable = false;  // it reads what it is about to replace
      }
      span.last = index;
    };
    note(step.destination, true);
    for (const Symbol* source : step.sources) note(source, false);
  }
  for (auto& [temporary, span] : spans) {
    const auto entry = std::upper_bound(entries.begin(), entries.end(), span.first);
    if (span.first == SIZE_MAX || (entry != entries.end() && *entry <= span.last)) span.shareable = false;
  }
  return spans;
}

}  // namespace

void QAL2CodeWriter::placeLocals(const std::vector<Symbol*>& locals, const Steps& body) {
  cells_.clear();
  const auto spans =
      optimizationLevel != 0 ? spansOfTemporaries(locals, body) : std::unordered_map<const Symbol*, Span>();
  std::vector<Symbol*> shared;
  for (Symbol* local : locals) {
    const auto span = spans.find(local);
    if (span != spans.end() && span->second.shareable) {
      shared.push_back(local);
    } else {
      local->index = static_cast<int32_t>(cells_.size());
      cells_.push_back(local);
    }
  }
  std::stable_sort(shared.begin(), shared.end(),
                   [&](const Symbol* a, const Symbol* b) { return spans.at(a).first < spans.at(b).first; });
  // For each kind of starting value, its slots and the last step of the temporary in each.
  std::map<uint32_t, std::vector<std::pair<int32_t, size_t>>> slots;
  for (Symbol* temporary : shared) {
    const Span& span = spans.at(temporary);
    auto& free = slots[initialType(*temporary)];
    const auto reusable =
        std::find_if(free.begin(), free.end(), [&](const auto& slot) { return slot.second < span.first; });
    if (reusable == free.end()) {
      temporary->index = static_cast<int32_t>(cells_.size());
      cells_.push_back(temporary);
      free.emplace_back(temporary->index, span.last);
    } else {
      temporary->index = reusable->first;
      reusable->second = span.last;
    }
  }
}

ZEMarray QAL2CodeWriter::emitQAL2methodCode(const std::vector<Symbol*>& locals, const Steps& body) {
  place_ = body.front().location;
  emitFileName(*place_);
  placeLocals(locals, body);
  for (const Symbol* cell : cells_) emitInitialization(*cell, initialType(*cell));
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
