#include "zem/interpreter/Program.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "types/values/ZEMarray.h"
#include "zem/interpreter/function_lookup.h"
#include "zem/interpreter/operand_resolution.h"
#include "zem/objects/ZEMinvocationData.h"

namespace orbel {
namespace {

std::mutex& lockOf(const ZEMarray& globals) {
  // Never destroyed: kernel workers may still run at exit.
  static auto& locks = *new std::map<const ZEMarrayStorage*, std::mutex>;
  static std::mutex tableLock;
  const std::lock_guard guard(tableLock);
  return locks[globals.storage()];
}

bool hasDefaultValue(uint32_t type) { return (kDataKinds | TagSet(ZEM_POINTER, ZEM_ANY)).contains(type); }

Slot slotAt(Slot::Base base, size_t index) { return {static_cast<uint32_t>(index * sizeof(ZEMtype)), base}; }

}  // namespace

class Program::Translation {
 public:
  Translation(Program& program, const ZEMinvocationData& method, uint32_t instanceCells, Form form)
      : program_(program), method_(method), instanceCells_(instanceCells), form_(form) {}

  void translate() {
    findWritablePointers();
    for (Origin& origin : program_.origins_) {
      origin_ = &origin;
      const uint32_t position = origin.decoded.position;
      if (program_.entries_.size() <= position) program_.entries_.resize(position + 1, kNoEntry);
      program_.entries_[position] = static_cast<uint32_t>(program_.steps_.size());
      translateInstruction();
      rejoinEarlierCode();
    }
    for (const size_t jump : jumps_) {
      Step& step = program_.steps_[jump];
      step.target = program_.stepAt(step.literal);
      if (jump > 0) joinComparison(program_.steps_[jump - 1], step);
    }
    if (form_ == Form::Fast) gatherArgumentsInSlices();
  }

 private:
  const DecodedInstruction& decoded() const { return origin_->decoded; }

  Step& emit(uint8_t action, uint32_t literal = 0) {
    Step& step = program_.steps_.emplace_back();
    step.action = action;
    step.literal = literal;
    step.origin = origin_;
    return step;
  }

  /// A comparison takes the jump on its own outcome. The jump stays, for code that arrives there.
  static void joinComparison(Step& before, const Step& jump) {
    const bool conditional =
        jump.action == actionOf(Opcode::JumpZero) || jump.action == actionOf(Opcode::JumpNotZero);
    if (conditional && isComparison(Opcode{before.action}) && before.slots[0] == jump.slots[0]) {
      before.target = jump.target;
    }
  }

  void findWritablePointers() {
    for (const Origin& origin : program_.origins_) {
      if (origin.decoded.opcode() != Opcode::ElementRefForWrite) continue;
      writablePointers_.insert(Operand{origin.decoded.operands[0]}.index());
    }
  }

  void translateInstruction() {
    origin_->line = line_;
    if (decoded().instruction == nullptr) {
      emit(kBadOpcode);
    } else if (form_ == Form::Observed) {
      emit(kObserveBefore);
      emitEffect();
      emit(kObserveAfter);
    } else if (decoded().opcode() == Opcode::DebugLine) {
      line_ = decoded().operands[0];
    } else {
      emitEffect();
    }
  }

  /// A jump into the middle of an instruction reads the words anew, and may fall back into step.
  void rejoinEarlierCode() {
    if (decoded().instruction == nullptr || !program_.hasEntry(decoded().nextPosition())) return;
    jumps_.push_back(program_.steps_.size());
    emit(actionOf(Opcode::Jump), decoded().nextPosition());
  }

  void emitEffect() {
    if (decoded().opcode() == Opcode::NoOp || !findFunction() || !assignSlots()) return;
    const std::vector<uint32_t>& words = decoded().operands;
    const uint32_t last = words.empty() ? 0 : words.back();

    Step& step = emit(actionOf(decoded().opcode()), last);
    std::copy_n(origin_->slots.begin(), std::min(origin_->slots.size(), step.slots.size()),
                step.slots.begin());
    if (!words.empty() && decoded().role(words.size() - 1) == OperandRole::Target) {
      jumps_.push_back(program_.steps_.size() - 1);
    }
    if (decoded().opcode() == Opcode::InitAsType) {
      if (kSelfContainedKinds.contains(last)) step.action = kInitPlain;
      if (!hasDefaultValue(last)) step.action = kBadType;
    }
    // The destination takes the left value before the right one is read.
    if (isBinaryArithmetic(decoded().opcode()) && words[0] == words[2]) step.slots[2] = step.slots[1];
  }

  bool findFunction() {
    if (decoded().role(0) != OperandRole::Function) return true;
    origin_->builtin = findCalledFunction(FunctionName{decoded().operands[0]}, method_.constants);
    if (origin_->builtin == nullptr) emit(kBadCall);
    return origin_->builtin != nullptr;
  }

  bool assignSlots() {
    const std::vector<uint32_t>& words = decoded().operands;
    for (size_t i = 0; i < words.size(); ++i) {
      if (decoded().namesCell(i) && !isUsable(i)) {
        emit(kBadOperand, words[i]);
        return false;
      }
    }
    for (size_t i = 0; i < words.size(); ++i) {
      if (decoded().namesCell(i)) origin_->slots.push_back(slotOf(Operand{words[i]}));
    }
    return true;
  }

  bool isUsable(size_t i) const {
    const Operand operand{decoded().operands[i]};
    const bool written = decoded().writes(i);
    // A pointer anywhere else could outlive the frame, or point at itself.
    if (i == 0 && isElementReference(decoded().opcode()) && operand.kind() != OperandKind::Local)
      return false;
    switch (operand.kind()) {
      case OperandKind::InstanceVariable:
        return operand.index() < instanceCells_;
      case OperandKind::Local:
        return operand.index() < method_.stackSize / sizeof(ZEMtype);
      case OperandKind::Register:
        return written ? isWritable(operand.registerName()) : exists(operand.registerName());
      case OperandKind::Constant:
        return !written;
      case OperandKind::Global:
        return !written || method_.globals->elementExists(operand.index());
    }
    return false;
  }

  Slot slotOf(Operand operand) {
    if (operand.kind() == OperandKind::InstanceVariable) return slotAt(Slot::kInstance, operand.index());
    if (operand.kind() == OperandKind::Constant) return constantSlot(operand.index());
    if (operand.kind() != OperandKind::Local) return bind(operand);
    Slot slot = slotAt(Slot::kLocals, operand.index());
    slot.pointsToReadOnly = !writablePointers_.contains(operand.index());
    return slot;
  }

  Slot constantSlot(uint16_t index) {
    const auto [entry, isNew] = constantCells_.try_emplace(index, program_.constants_.size());
    if (isNew) program_.constants_.push_back(method_.constants[index]);
    return slotAt(Slot::kConstants, entry->second);
  }

  Slot bind(Operand operand) {
    const bool isGlobal = operand.kind() == OperandKind::Global;
    Step& step = emit(isGlobal ? kBindGlobal : kBindRegister, operand.word);
    // Every method of a file shares the globals' storage, which is written in place and never copied.
    if (isGlobal) step.global = const_cast<ZEMtype*>(&method_.globals[operand.index()]);
    step.slots[0].base = static_cast<uint8_t>(Slot::kFirstBound + origin_->slots.size());
    return step.slots[0];
  }

  /// The local that an operand names, if it names one.
  static std::optional<uint16_t> localOf(const DecodedInstruction& decoded, size_t operand) {
    if (!decoded.namesCell(operand)) return std::nullopt;
    const Operand named{decoded.operands[operand]};
    if (named.kind() != OperandKind::Local) return std::nullopt;
    return named.index();
  }

  /// How an instruction uses a set of arguments `local`, if it does.
  enum class ArgumentUse { None, Start, Add, Call, Other };

  static ArgumentUse argumentUseOf(const DecodedInstruction& decoded, uint16_t local) {
    bool uses = false;
    for (size_t i = 0; i < decoded.operands.size(); ++i) uses = uses || localOf(decoded, i) == local;
    if (!uses) return ArgumentUse::None;
    const auto only = [&](size_t operand) {
      for (size_t i = 0; i < decoded.operands.size(); ++i) {
        if ((i == operand) != (localOf(decoded, i) == local)) return false;
      }
      return true;
    };
    switch (decoded.opcode()) {
      case Opcode::InitAsType:
        return only(0) && decoded.operands[1] == ZEM_SET ? ArgumentUse::Start : ArgumentUse::Other;
      case Opcode::LogicalOrEquals:
        return only(0) ? ArgumentUse::Add : ArgumentUse::Other;
      case Opcode::CallMethod:
        return only(1) ? ArgumentUse::Call : ArgumentUse::Other;
      default:
        return ArgumentUse::Other;
    }
  }

  /// Whether a slice that runs this instruction may go on to the next one, and no code can arrive at that
  /// but from here.
  static bool keepsToTheSlice(const DecodedInstruction& decoded) {
    if (decoded.instruction == nullptr) return false;
    for (size_t i = 0; i < decoded.operands.size(); ++i) {
      if (decoded.role(i) == OperandRole::Target || decoded.role(i) == OperandRole::Function) return false;
    }
    switch (decoded.opcode()) {
      case Opcode::Send:
      case Opcode::SendAndWait:
      case Opcode::CallMethod:
      case Opcode::Return:
      case Opcode::Exit:
        return false;
      default:
        return true;
    }
  }

  /// The instructions, by their index, that start a set of arguments or add to it or call with it, or nothing
  /// when the local is used in any other way. Each run from a start to its call stays in one slice, and no
  /// code but its own arrives in it. A start that no call follows only sets up an empty set, which nobody
  /// looks at before the next start.
  std::vector<size_t> argumentRunsOf(uint16_t local, const std::unordered_set<uint32_t>& targets) const {
    std::vector<size_t> members;
    bool open = false;
    bool straight = false;  ///< the open run has kept to its slice so far
    bool added = false;
    for (size_t index = 0; index < program_.origins_.size(); ++index) {
      const DecodedInstruction& decoded = program_.origins_[index].decoded;
      const ArgumentUse use = decoded.instruction ? argumentUseOf(decoded, local) : ArgumentUse::None;
      if (open && targets.contains(decoded.position)) straight = false;
      switch (use) {
        case ArgumentUse::None:
          straight = straight && keepsToTheSlice(decoded);
          continue;
        case ArgumentUse::Start:
          if (added) return {};
          open = straight = true;
          break;
        case ArgumentUse::Add:
          if (!open || !straight) return {};
          added = true;
          break;
        case ArgumentUse::Call:
          if (!open || !straight) return {};
          open = added = false;
          break;
        case ArgumentUse::Other:
          return {};
      }
      members.push_back(index);
    }
    return added ? std::vector<size_t>{} : members;
  }

  void gatherArgumentsInSlices() {
    std::unordered_set<uint32_t> targets;
    std::set<uint16_t> sets;
    for (const Origin& origin : program_.origins_) {
      const DecodedInstruction& decoded = origin.decoded;
      if (decoded.instruction == nullptr) continue;
      for (size_t i = 0; i < decoded.operands.size(); ++i) {
        if (decoded.role(i) == OperandRole::Target) targets.insert(decoded.operands[i]);
      }
      if (decoded.opcode() == Opcode::CallMethod) {
        if (const auto local = localOf(decoded, 1)) sets.insert(*local);
      }
    }
    std::unordered_set<const Origin*> gathering;
    for (const uint16_t local : sets) {
      for (const size_t index : argumentRunsOf(local, targets)) gathering.insert(&program_.origins_[index]);
    }
    for (Step& step : program_.steps_) {
      if (!gathering.contains(step.origin) || step.action != actionOf(step.origin->decoded.opcode()))
        continue;
      switch (step.origin->decoded.opcode()) {
        case Opcode::InitAsType:
          step.action = kStartArguments;
          break;
        case Opcode::LogicalOrEquals:
          step.action = kAddArgument;
          break;
        default:
          step.action = kCallWithArguments;
      }
    }
  }

  Program& program_;
  const ZEMinvocationData& method_;
  const uint32_t instanceCells_;
  const Form form_;

  Origin* origin_ = nullptr;
  uint32_t line_ = 0;
  std::vector<size_t> jumps_;  ///< Steps whose `literal` is still a position.
  std::unordered_set<uint16_t> writablePointers_;
  std::unordered_map<uint16_t, size_t> constantCells_;
};

Program::Program(const ZEMtype& code, const ZEMinvocationData& method, uint32_t instanceCells, Form form)
    : globalsLock_(lockOf(method.globals)) {
  for (DecodedInstruction& decoded : decodeBody(code))
    origins_.push_back({std::move(decoded), 0, {}, nullptr});
  Translation(*this, method, instanceCells, form).translate();
}

}  // namespace orbel
