#include "zem/interpreter/Program.h"

#include <algorithm>
#include <cstring>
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
    findArrivals();
    for (Origin& origin : program_.origins_) {
      origin_ = &origin;
      const uint32_t position = origin.decoded.position;
      if (program_.entries_.size() <= position) program_.entries_.resize(position + 1, kNoEntry);
      program_.entries_[position] = static_cast<uint32_t>(program_.steps_.size());
      translateInstruction();
      rejoinEarlierCode();
    }
    if (form_ == Form::Fast) {
      findFile();
      joinLocalStarts();
      findArgumentReads();
    }
    for (const size_t jump : jumps_) {
      Step& step = program_.steps_[jump];
      step.target = program_.stepAt(step.literal);
      if (jump > 0) joinComparison(program_.steps_[jump - 1], step);
    }
    if (form_ == Form::Fast) {
      gatherArgumentsInSlices();
      joinStores();
      findConstantOperands();
      joinCountersToTests();
    }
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

  /// The positions at which code may arrive other than from the instruction before: the start, jump
  /// targets and where slices resume.
  void findArrivals() {
    arrivals_.insert(0);
    for (const Origin& origin : program_.origins_) {
      const DecodedInstruction& decoded = origin.decoded;
      if (decoded.instruction == nullptr) continue;
      for (size_t i = 0; i < decoded.operands.size(); ++i) {
        if (decoded.role(i) == OperandRole::Target) jumpTargets_.insert(decoded.operands[i]);
      }
      if (!keepsToTheSlice(decoded)) arrivals_.insert(decoded.nextPosition());
    }
    arrivals_.insert(jumpTargets_.begin(), jumpTargets_.end());
  }

  /// The one file that the DEBUG_FILE steps name, when each names it by a constant. Such a step only
  /// repeats what the slice noted as it entered the program, even after a call, which enters the program
  /// anew on its return.
  void findFile() {
    const char* file = nullptr;
    for (const Step& step : program_.steps_) {
      if (step.action != actionOf(Opcode::DebugFile)) continue;
      if (step.fileName == nullptr || (file != nullptr && std::strcmp(file, step.fileName) != 0)) return;
      file = step.fileName;
    }
    program_.file_ = file;
  }

  /// kInitPlain steps of locals that follow each other, with nothing but others that start a set of
  /// arguments or note a file between them, and no arrival, become one step. They start other cells than
  /// the steps in between touch, so it does not matter that it starts them first. The steps that note the
  /// program's own file go.
  void joinLocalStarts() {
    std::vector<Step>& steps = program_.steps_;
    std::vector<uint32_t> newIndex(steps.size() + 1);
    std::vector<Step> joined;
    joined.reserve(steps.size());
    Step* open = nullptr;
    std::unordered_set<uint32_t> between;  ///< offsets of the locals that the steps in between touch
    // The code that a frame runs first, once, while its locals are still nil as a new frame's are.
    bool fresh = !jumpTargets_.contains(0) && method_.allocateFrame == defaultAllocateFrame;
    for (size_t index = 0; index < steps.size(); ++index) {
      Step& step = steps[index];
      const bool arrives = index != 0 && steps[index - 1].origin != step.origin &&
                           arrivals_.contains(step.origin->decoded.position);
      if (arrives) open = nullptr;
      fresh = fresh && !arrives;
      const bool startsLocal = step.action == kInitPlain && step.slots[0].base == Slot::kLocals;
      newIndex[index] = static_cast<uint32_t>(joined.size());
      const bool notesOwnFile = step.action == actionOf(Opcode::DebugFile) && program_.file_ != nullptr;
      if (notesOwnFile && index + 1 < steps.size()) continue;
      if (startsLocal && open != nullptr && !between.contains(step.slots[0].offset)) {
        if (open->action == kInitPlain) {
          open->action = fresh ? kInitFreshLocals : kInitLocals;
          open->run = {static_cast<uint32_t>(program_.localStarts_.size()), 0};
          if (!fresh || open->literal != ZEM_NIL) {
            program_.localStarts_.push_back({open->slots[0].offset, open->literal});
            ++open->run.count;
          }
        }
        if (!fresh || step.literal != ZEM_NIL) {
          program_.localStarts_.push_back({step.slots[0].offset, step.literal});
          ++open->run.count;
        }
        continue;
      }
      if (startsLocal) {
        open = &joined.emplace_back(step);
        between.clear();
        continue;
      }
      joined.push_back(step);
      const bool startsSet = step.action == actionOf(Opcode::InitAsType) && step.literal == ZEM_SET &&
                             step.slots[0].base == Slot::kLocals;
      if (startsSet) {
        between.insert(step.slots[0].offset);
      } else if (step.action != actionOf(Opcode::DebugFile)) {
        open = nullptr;
        fresh = false;
      }
    }
    newIndex[steps.size()] = static_cast<uint32_t>(joined.size());
    steps = std::move(joined);
    for (uint32_t& entry : program_.entries_) {
      if (entry != kNoEntry) entry = newIndex[entry];
    }
    for (size_t& jump : jumps_) jump = newIndex[jump];
  }

  /// A binary operation whose result the next step stores, as code computes `x = a + b`, stores it too. Its
  /// result and the STORE's destination must be cells that no step binds, whose place is the same for both.
  void joinStores() {
    std::vector<Step>& steps = program_.steps_;
    const auto fixed = [](Slot slot) { return slot.base < Slot::kFirstBound; };
    for (size_t index = 0; index + 1 < steps.size(); ++index) {
      Step& operation = steps[index];
      const Step& store = steps[index + 1];
      const bool joins = isBinaryArithmetic(Opcode{operation.action}) &&
                         store.action == actionOf(Opcode::Store) && store.slots[1] == operation.slots[0] &&
                         fixed(operation.slots[0]) && fixed(store.slots[0]);
      if (!joins) continue;
      operation.action = andStore(Opcode{operation.action});
      operation.stored = {store.slots[0].offset, store.slots[0].base};
    }
  }

  /// Steps whose right operand is an int32 constant that they can use as it stands: one that divides by
  /// it needs no test of it, or of the lowest value divided by -1.
  void findConstantOperands() {
    std::vector<Step>& steps = program_.steps_;
    for (size_t index = 0; index < steps.size(); ++index) {
      Step& step = steps[index];
      const Opcode opcode = step.origin->decoded.opcode();
      const bool joined = step.action >= kOperateAndStore && step.action <= kOperateAndStoreLast;
      const bool compound = isCompoundAssignment(opcode);
      if (!joined && step.action != actionOf(opcode)) continue;
      if (!compound && !isBinaryArithmetic(opcode) && !isComparison(opcode)) continue;
      const Slot right = step.slots[compound ? 1 : 2];
      if (right.base != Slot::kConstants) continue;
      const ZEMtype& constant = program_.constants_[right.offset / sizeof(ZEMtype)];
      const bool divides = opcode == Opcode::Divide || opcode == Opcode::Mod ||
                           opcode == Opcode::DivideEquals || opcode == Opcode::ModEquals;
      if (constant.type != ZEM_INT32 || (divides && (constant.value.i == 0 || constant.value.i == -1)))
        continue;
      step.action = byConstant(step.action);
      step.literal = constant.value.ui;
      const bool jumps = index + 1 < steps.size() && steps[index + 1].action == actionOf(Opcode::Jump);
      if (jumps && opcode == Opcode::PlusEquals) step.action = kAddAndJump;
      if (jumps && opcode == Opcode::MinusEquals) step.action = kSubtractAndJump;
    }
  }

  /// A counter's step whose jump goes back to its comparison with a constant, as a for loop goes back to its
  /// test.
  void joinCountersToTests() {
    for (Step& step : program_.steps_) {
      if (step.action != kAddAndJump && step.action != kSubtractAndJump) continue;
      const Step& test = *(&step)[1].target;
      const auto relation = static_cast<uint8_t>(test.origin->decoded.opcode());
      const bool joins = isComparison(Opcode{relation}) && test.action == byConstant(relation) &&
                         test.target != nullptr && test.slots[1] == step.slots[0] &&
                         step.slots[0].base < Slot::kFirstBound;
      if (!joins) continue;
      const uint8_t first = step.action == kAddAndJump ? kAddAndTest : kSubtractAndTest;
      step.action = static_cast<uint8_t>(first + relation - actionOf(Opcode::Equals));
    }
  }

  /// An argument checked against int32 and copied into a local of that kind, as code reads an argument.
  void findArgumentReads() {
    std::vector<Step>& steps = program_.steps_;
    for (size_t index = 0; index + 4 < steps.size(); ++index) {
      const Step* const read = &steps[index];
      const Operand argument{read->literal};
      const bool bindsArgument = read->action == kBindRegister && argument.kind() == OperandKind::Register &&
                                 argument.registerName() == Register::Argument;
      if (!bindsArgument) continue;
      const Step& check = read[1];
      const Step& start = read[2];
      const Step& rebind = read[3];
      const Step& add = read[4];
      const bool matches = check.action == actionOf(Opcode::TypeCheck) && check.literal == ZEM_INT32 &&
                           check.slots[0] == read->slots[0] && start.action == kInitPlain &&
                           start.literal == ZEM_INT32 && start.slots[0].base == Slot::kLocals &&
                           rebind.action == kBindRegister && rebind.literal == read->literal &&
                           add.action == actionOf(Opcode::PlusEquals) && add.slots[0] == start.slots[0] &&
                           add.slots[1] == rebind.slots[0];
      if (matches) steps[index].action = kReadArgument;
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
    // A constant's text lasts as long as the program.
    if (decoded().opcode() == Opcode::DebugFile && step.slots[0].base == Slot::kConstants) {
      const ZEMtype& name = program_.constants_[step.slots[0].offset / sizeof(ZEMtype)];
      step.fileName = name.isString() ? name.asString().c_str() : nullptr;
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
      case Opcode::Send:
      case Opcode::SendAndWait:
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

  /// The instructions, by their index, that start a set of arguments or add to it or call or send with it,
  /// or nothing when the local is used in any other way. Each run from a start to its call or send stays in
  /// one slice, and no code but its own arrives in it. A start that none follows only sets up an empty set,
  /// which nobody looks at before the next start.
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
      const Opcode opcode = decoded.opcode();
      if (opcode == Opcode::CallMethod || opcode == Opcode::Send || opcode == Opcode::SendAndWait) {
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
        case Opcode::Send:
          step.action = kSendWithArguments;
          break;
        case Opcode::SendAndWait:
          step.action = kSendAndWaitWithArguments;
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
  std::unordered_set<uint32_t> arrivals_;
  std::unordered_set<uint32_t> jumpTargets_;
  std::unordered_map<uint16_t, size_t> constantCells_;
};

Program::Program(const ZEMtype& code, const ZEMinvocationData& method, uint32_t instanceCells, Form form)
    : globalsLock_(lockOf(method.globals)) {
  for (DecodedInstruction& decoded : decodeBody(code))
    origins_.push_back({std::move(decoded), 0, {}, nullptr, {}});
  Translation(*this, method, instanceCells, form).translate();
  if (!steps_.empty() && steps_[0].action == kInitFreshLocals) skippedWhenStarted_ = 1;
}

std::vector<ZEMtype> Program::startedLocals(uint32_t cells) const {
  if (skippedWhenStarted_ == 0 || cells == 0) return {};
  std::vector<ZEMtype> locals(cells);
  const Step& start = steps_[0];
  for (uint32_t i = start.run.first; i < start.run.first + start.run.count; ++i) {
    locals[localStarts_[i].offset / sizeof(ZEMtype)].type = localStarts_[i].type;
  }
  return locals;
}

}  // namespace orbel
