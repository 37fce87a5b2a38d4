#include "zem/interpreter/Slice.h"

#include <span>

#include "types/operators/negation.h"
#include "types/operators/type_conversion.h"
#include "types/values.h"
#include "utils/base/compiler_hints.h"
#include "zem/interpreter/operand_resolution.h"
#include "zem/interpreter/trace.h"
#include "zem/interpreter/value_steps.h"
#include "zem/objects/interned_names.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/exceptions.h"

namespace orbel {
namespace {

bool ownsNothing(const ZEMtype& cell) { return kSelfContainedKinds.contains(cell.type); }

/// An empty set or array is as good as a new one, and keeping it saves two allocations. The compiler
/// starts the argument set of every call this way.
void initialize(ZEMtype& cell, uint32_t type) {
  if (cell.type == type && type == ZEM_SET && cell.asSet().empty()) return cell.asSet().first();
  if (cell.type == type && type == ZEM_ARRAY && cell.asArray().empty()) return;
  cell.initializeAsType(static_cast<int32_t>(type));
}

}  // namespace

Slice::Slice(ZEMthread& thread, const Program& program, void* instanceData)
    : thread_(thread), localStarts_(program.localStarts()), globals_(program.globalsLock(), std::defer_lock) {
  bases_[Slot::kLocals] = static_cast<std::byte*>(thread.callStack->threadStack);
  bases_[Slot::kInstance] = static_cast<std::byte*>(instanceData);
  bases_[Slot::kConstants] = reinterpret_cast<std::byte*>(const_cast<ZEMtype*>(program.constants()));
}

ORBEL_ALWAYS_INLINE bool Slice::store(const Step& step) {
  ZEMtype& destination = cell(step, 0);
  const ZEMtype& source = cell(step, 1);
  if (ORBEL_UNLIKELY(!ownsNothing(destination) || !ownsNothing(source))) return storeAnyKind(step, source);
  destination.value = source.value;
  destination.type = source.type;
  return true;
}

template <Operation operation>
ORBEL_ALWAYS_INLINE bool Slice::binary(const Step& step) {
  ZEMtype& destination = cell(step, 0);
  return ORBEL_LIKELY(ownsNothing(destination) &&
                      combineAlike<operation>(cell(step, 1), cell(step, 2), destination)) ||
         binaryAnyKind(step, operation);
}

template <Operation operation>
ORBEL_ALWAYS_INLINE bool Slice::compound(const Step& step) {
  ZEMtype& destination = cell(step, 0);
  return ORBEL_LIKELY(combineAlike<operation>(destination, cell(step, 1), destination)) ||
         compoundAnyKind(step, operation);
}

template <Relation relation>
ORBEL_ALWAYS_INLINE const Step* Slice::comparison(const Step* step) {
  const bool outcome = compare<relation>(cell(*step, 1), cell(*step, 2));
  cell(*step, 0).replace(int32_t{outcome});
  if (step->target == nullptr) return step + 1;
  return outcome == (step[1].action == actionOf(Opcode::JumpNotZero)) ? step->target : step + 2;
}

// An operation that throws, on a bad pair of values or when memory runs out, ends the run as a failure
// that the thread reports at the line of the step that threw.
int Slice::run(const Step* step) try {
  using enum Operation;
  using enum Relation;
  for (bool sound = true;; ++step) {
  dispatch:
    switch (step->action) {
      // clang-format off
      case actionOf(Opcode::Store):            sound = store(*step); break;
      case actionOf(Opcode::Add):              sound = binary<Add>(*step); break;
      case actionOf(Opcode::Subtract):         sound = binary<Subtract>(*step); break;
      case actionOf(Opcode::Multiply):         sound = binary<Multiply>(*step); break;
      case actionOf(Opcode::Divide):           sound = binary<Divide>(*step); break;
      case actionOf(Opcode::Mod):              sound = binary<Remainder>(*step); break;
      case actionOf(Opcode::And):
      case actionOf(Opcode::LogicalAnd):       sound = binary<And>(*step); break;
      case actionOf(Opcode::Or):
      case actionOf(Opcode::LogicalOr):        sound = binary<Or>(*step); break;
      case actionOf(Opcode::LogicalXor):       sound = binary<Xor>(*step); break;
      case actionOf(Opcode::PlusEquals):       sound = compound<Add>(*step); break;
      case actionOf(Opcode::MinusEquals):      sound = compound<Subtract>(*step); break;
      case actionOf(Opcode::TimesEquals):      sound = compound<Multiply>(*step); break;
      case actionOf(Opcode::DivideEquals):     sound = compound<Divide>(*step); break;
      case actionOf(Opcode::ModEquals):        sound = compound<Remainder>(*step); break;
      case actionOf(Opcode::LogicalAndEquals): sound = compound<And>(*step); break;
      case actionOf(Opcode::LogicalOrEquals):  sound = compound<Or>(*step); break;
      case actionOf(Opcode::LogicalXorEquals): sound = compound<Xor>(*step); break;

      case actionOf(Opcode::Equals):            step = comparison<Equal>(step); goto dispatch;
      case actionOf(Opcode::NotEquals):         step = comparison<NotEqual>(step); goto dispatch;
      case actionOf(Opcode::LessThan):          step = comparison<Less>(step); goto dispatch;
      case actionOf(Opcode::LessThanEquals):    step = comparison<LessOrEqual>(step); goto dispatch;
      case actionOf(Opcode::GreaterThan):       step = comparison<Greater>(step); goto dispatch;
      case actionOf(Opcode::GreaterThanEquals): step = comparison<GreaterOrEqual>(step); goto dispatch;
      case actionOf(Opcode::Jump):              step = step->target; goto dispatch;
      case actionOf(Opcode::JumpZero):          step = cell(*step, 0).isTrue() ? step + 1 : step->target; goto dispatch;
      case actionOf(Opcode::JumpNotZero):       step = cell(*step, 0).isTrue() ? step->target : step + 1; goto dispatch;
      case actionOf(Opcode::JumpIterator):
        if (const Step* next = nextMember(step)) { step = next; goto dispatch; }
        return fail(*step);

      case actionOf(Opcode::ElementRef):         sound = referToElement(*step, false); break;
      case actionOf(Opcode::ElementRefForWrite): sound = referToElement(*step, true); break;
      case actionOf(Opcode::ResetIterator):      sound = resetIterator(*step); break;
      case actionOf(Opcode::TypeCheck):          sound = cell(*step, 0).type == step->literal || checkType(*step); break;
      case kObserveBefore:                       sound = observeBefore(*step); break;
      case kAddArgument:                         sound = addArgument(*step); break;
      case kStartArguments:                      arguments_.clear(); arguments_.inSet = false; continue;

      case actionOf(Opcode::LogicalNot):  cell(*step, 0).replace(int32_t{!cell(*step, 1).isTrue()}); continue;
      case actionOf(Opcode::UMinus):      cell(*step, 0).replace(negated(cell(*step, 1), cell(*step, 0).type)); continue;
      case actionOf(Opcode::InitAsType):  initialize(cell(*step, 0), step->literal); continue;
      case kInitPlain:                    cell(*step, 0).replace({}).type = step->literal; continue;
      case actionOf(Opcode::ObjModified): thread_.noteObjectModified(); continue;
      case actionOf(Opcode::DebugLine):   thread_.sourceLine = step->literal; continue;
      case actionOf(Opcode::DebugFile):   if (step->fileName) thread_.sourceFile = step->fileName; else noteFile(*step); continue;
      case kBindRegister:                 bind(*step, boundRegister(Operand{step->literal})); continue;
      case kInitLocals:                   initializeLocals(*step); continue;
      case kInitFreshLocals:              initializeFreshLocals(*step); continue;
      case kReadArgument:                 step = readArgument(step); continue;
      case kBindGlobal:                   lockGlobals(); bind(*step, *step->global); continue;
      case kObserveAfter:                 observeAfter(*step, false); continue;

      case actionOf(Opcode::FunctionCall):
      case actionOf(Opcode::FunctionCallWithSet): return callFunction(*step);
      case actionOf(Opcode::Send):                return send(*step, false);
      case actionOf(Opcode::SendAndWait):         return send(*step, true);
      case actionOf(Opcode::CallMethod):          return callMethod(*step);
      case kCallWithArguments:                    return callWithArguments(*step);
      case actionOf(Opcode::Return):              return returnValue(*step);
      case actionOf(Opcode::Exit):                return exitMethod(*step);
      default:                                    return refuse(*step);
        // clang-format on
    }
    if (ORBEL_UNLIKELY(!sound)) return fail(*step);
  }
} catch (...) {
  if (step->origin->line != 0) thread_.sourceLine = step->origin->line;
  throw;
}

ZEMtype* Slice::writable(const Step& step, size_t operand) {
  ZEMtype& named = cell(step, operand);
  if (!named.isPointer()) return &named;
  if (!step.slots[operand].pointsToReadOnly && named.value.pointer != &sharedNilValue) return &named.target();
  reportBadOperand(step.origin->decoded.cellWord(operand));
  return nullptr;
}

bool Slice::storeAnyKind(const Step& step, const ZEMtype& source) {
  ZEMtype* destination = writable(step, 0);
  if (destination != nullptr) *destination = source;
  return destination != nullptr;
}

bool Slice::binaryAnyKind(const Step& step, Operation operation) {
  ZEMtype* destination = writable(step, 0);
  return destination != nullptr && combineToCell(operation, *destination, cell(step, 1), value(step, 2));
}

bool Slice::compoundAnyKind(const Step& step, Operation operation) {
  ZEMtype* destination = writable(step, 0);
  return destination != nullptr && combineChecked(operation, *destination, value(step, 1));
}

/// Once the arguments no longer fit, or one is a set whose members they take, the set is built after all,
/// as the code would have built it.
bool Slice::addArgument(const Step& step) {
  const ZEMtype& argument = value(step, 1);
  if (ORBEL_LIKELY(!arguments_.inSet && arguments_.count < Arguments::kHeld && !argument.isSet())) {
    arguments_.add(argument);
    return true;
  }
  if (!arguments_.inSet) {
    ZEMtype& set = cell(step, 0);
    initialize(set, ZEM_SET);
    for (uint32_t i = 0; i < arguments_.count; ++i) set.asSet().edit().add(std::move(arguments_.values[i]));
    arguments_.inSet = true;
  }
  return compound<Operation::Or>(step);
}

bool Slice::referToElement(const Step& step, bool forWrite) {
  ZEMtype* container = forWrite ? writable(step, 1) : &value(step, 1);
  if (container == nullptr) return false;
  if (pointToElement(cell(step, 0), *container, value(step, 2), forWrite)) return true;
  // Locals may point into the globals, so while those are held the exception has to wait.
  badContainers_.push_back({container->type, &step});
  if (!globals_.owns_lock()) callOut(step);
  return true;
}

bool Slice::checkType(const Step& step) {
  const uint32_t actual = value(step, 0).type;
  const uint32_t desired = step.literal;
  if (typeConversionRule(actual, desired) & kConversionAssignable) return true;

  const ZEMtype offender = cell(step, 0);
  callOut(step);
  if (ZEMokToAssignTypes(actual, desired, &thread_)) return true;
  ORBEL_LOG(qal2Err, kLogWarning, "type check var ", step.origin->decoded.operands[0], " desired type ",
            ZEMtypeName(desired), " (ui=", desired, "), actual is ", ZEMtypeName(actual),
            " (i=", static_cast<int32_t>(actual), ") ", Shown{offender});
  return false;
}

bool Slice::resetIterator(const Step& step) {
  ZEMtype& container = value(step, 0);
  if (rewindMembers(container)) return true;
  ORBEL_LOG(qal2Err, kLogError, "qal2Interpreter:  cannot iterate over ", Shown{container});
  return false;
}

const Step* Slice::nextMember(const Step* step) {
  int32_t exhausted = 0;
  if (!storeAnyKind(*step, nextSetMember(&exhausted, value(*step, 1)))) return nullptr;
  if (!exhausted) return step + 1;
  if (step[1].action == kObserveAfter) observeAfter(*step, true);
  return step->target;
}

ORBEL_ALWAYS_INLINE void Slice::initializeLocals(const Step& step) {
  for (const LocalStart& start : std::span(localStarts_ + step.run.first, step.run.count)) {
    reinterpret_cast<ZEMtype*>(bases_[Slot::kLocals] + start.offset)->replace({}).type = start.type;
  }
}

ORBEL_ALWAYS_INLINE void Slice::initializeFreshLocals(const Step& step) {
  for (const LocalStart& start : std::span(localStarts_ + step.run.first, step.run.count)) {
    reinterpret_cast<ZEMtype*>(bases_[Slot::kLocals] + start.offset)->type = start.type;
  }
}

ORBEL_ALWAYS_INLINE const Step* Slice::readArgument(const Step* step) {
  ZEMtype& argument = boundRegister(Operand{step->literal});
  ZEMtype& local = cell(step[2], 0);
  if (ORBEL_LIKELY(argument.type == ZEM_INT32 && ownsNothing(local))) {
    local.value.ui64 = static_cast<uint32_t>(argument.value.i);
    local.type = ZEM_INT32;
    return step + 4;
  }
  bind(*step, argument);
  return step;
}

// The thread keeps only the text's address, which is good for as long as a constant lives.
void Slice::noteFile(const Step& step) {
  const ZEMtype& name = value(step, 0);
  if (!name.isString()) return;
  const bool lasts = step.slots[0].base == Slot::kConstants;
  thread_.sourceFile = lasts ? name.asString().c_str() : ZEMinternName(name.asString())->c_str();
}

bool Slice::observeBefore(const Step& step) {
  const DecodedInstruction& decoded = step.origin->decoded;
  observedCells_.assign(decoded.operands.size(), nullptr);
  for (size_t i = 0; i < observedCells_.size(); ++i) {
    if (!decoded.namesCell(i)) continue;
    if (Operand{decoded.operands[i]}.kind() == OperandKind::Global) lockGlobals();
    observedCells_[i] = ZEMqal2ResolveOperand(&thread_, decoded.operands[i]);
    if (isUnresolved(observedCells_[i])) return false;
  }
  if (!isTracedAfterwards(decoded.opcode())) traceInstruction(thread_, decoded, observedCells_, false);
  return true;
}

void Slice::observeAfter(const Step& step, bool jumped) {
  const DecodedInstruction& decoded = step.origin->decoded;
  if (isTracedAfterwards(decoded.opcode())) traceInstruction(thread_, decoded, observedCells_, jumped);
}

}  // namespace orbel
