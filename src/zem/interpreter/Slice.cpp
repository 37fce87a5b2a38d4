#include "zem/interpreter/Slice.h"

#include <array>
#include <initializer_list>
#include <span>
#include <utility>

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

/// The kinds that code computes with most come first and take one comparison.
ORBEL_ALWAYS_INLINE bool ownsNothing(const ZEMtype& cell) {
  static_assert(ZEM_NIL == 0 && ZEM_INT32 == 1 && ZEM_INT64 == 2 && ZEM_FLOAT == 3 && ZEM_DOUBLE == 4);
  static_assert(kSelfContainedKinds.contains(ZEM_NIL) && kSelfContainedKinds.contains(ZEM_DOUBLE));
  return cell.type <= ZEM_DOUBLE || kSelfContainedKinds.contains(cell.type);
}

/// Makes the cell int32 `number`, releasing what it held, as assigning a new value does.
ORBEL_ALWAYS_INLINE void becomeInt32(ZEMtype& cell, int32_t number) {
  if (ORBEL_UNLIKELY(!ownsNothing(cell))) cell.releaseValue();
  cell.value.ui64 = static_cast<uint32_t>(number);
  cell.type = ZEM_INT32;
}

/// An empty set or array is as good as a new one, and keeping it saves two allocations. The compiler
/// starts the argument set of every call this way.
void initialize(ZEMtype& cell, uint32_t type) {
  if (cell.type == type && type == ZEM_SET && cell.asSet().empty()) return cell.asSet().first();
  if (cell.type == type && type == ZEM_ARRAY && cell.asArray().empty()) return;
  cell.initializeAsType(static_cast<int32_t>(type));
}

}  // namespace

Slice::Slice(ZEMthread& thread, const Program& program, void* instanceData, ZEMsliceTimer* timer)
    : thread_(thread),
      timer_(timer),
      object_(thread.object()),
      localStarts_(program.localStarts()),
      level_(thread.callStack->level),
      globals_(program.globalsLock(), std::defer_lock) {
  bases_[Slot::kLocals] = static_cast<std::byte*>(thread.callStack->threadStack);
  bases_[Slot::kInstance] = static_cast<std::byte*>(instanceData);
  bases_[Slot::kConstants] = reinterpret_cast<std::byte*>(const_cast<ZEMtype*>(program.constants()));
  if (program.file() != nullptr) thread.sourceFile = program.file();
}

ORBEL_ALWAYS_INLINE bool Slice::store(const Step& step) {
  ZEMtype& destination = cell(step, 0);
  const ZEMtype& source = cell(step, 1);
  if (ORBEL_UNLIKELY(!ownsNothing(destination) || !ownsNothing(source))) return storeAnyKind(step, source);
  destination.value = source.value;
  destination.type = source.type;
  return true;
}

ORBEL_ALWAYS_INLINE bool Slice::addArgument(const Step& step) {
  const ZEMtype& argument = value(step, 1);
  if (ORBEL_LIKELY(!arguments_.inSet && arguments_.count < Arguments::kHeld && !argument.isSet())) {
    arguments_.add(argument);
    return true;
  }
  return addArgumentToSet(step);
}

namespace {

/// `calculate` by a constant right operand, which is neither 0 nor, when it divides, -1.
template <Operation operation>
ORBEL_ALWAYS_INLINE int32_t calculateByConstant(int32_t left, uint32_t literal) {
  const auto right = static_cast<int32_t>(literal);
  if constexpr (operation == Operation::Divide) return left / right;
  if constexpr (operation == Operation::Remainder) return left % right;
  return calculate(operation, left, right);
}

ORBEL_ALWAYS_INLINE void setInt32(ZEMtype& cell, int32_t number) {
  cell.value.ui64 = static_cast<uint32_t>(number);
  cell.type = ZEM_INT32;
}

}  // namespace

// The int32 paths read the step and its cells before they write a cell: the compiler cannot tell that a
// cell is none of them, and would read them again.

template <Operation operation, bool byConstant>
ORBEL_ALWAYS_INLINE bool Slice::combineInt32(const Step& step, int32_t& result) const {
  const ZEMtype& left = cell(step, 1);
  if (left.type != ZEM_INT32) return false;
  if constexpr (byConstant) {
    result = calculateByConstant<operation>(left.value.i, step.literal);
  } else {
    const ZEMtype& right = cell(step, 2);
    if (right.type != ZEM_INT32 || (divides(operation) && right.value.i == 0)) return false;
    result = calculate(operation, left.value.i, right.value.i);
  }
  return true;
}

template <Operation operation, bool byConstant>
ORBEL_ALWAYS_INLINE bool Slice::binary(const Step& step) {
  ZEMtype& destination = cell(step, 0);
  const ZEMtype& left = cell(step, 1);
  int32_t result;
  if constexpr (byConstant) {
    if (ORBEL_LIKELY(ownsNothing(destination) && (combineInt32<operation, true>(step, result)))) {
      setInt32(destination, result);
      return true;
    }
  }
  return ORBEL_LIKELY(ownsNothing(destination) &&
                      combineAlike<operation>(left, cell(step, 2), destination)) ||
         binaryAnyKind(step, operation);
}

template <Operation operation, bool byConstant>
ORBEL_ALWAYS_INLINE const Step* Slice::operateAndStore(const Step* step) {
  ZEMtype& destination = cell(*step, 0);
  ZEMtype& stored = cell({step->stored.offset, step->stored.base});
  int32_t result;
  if (ORBEL_LIKELY(ownsNothing(destination) && ownsNothing(stored) &&
                   (combineInt32<operation, byConstant>(*step, result)))) {
    setInt32(destination, result);
    setInt32(stored, result);
    return step + 2;
  }
  return binary<operation, byConstant>(*step) ? storeResult(step) : nullptr;
}

template <Operation operation, bool byConstant>
ORBEL_ALWAYS_INLINE bool Slice::compound(const Step& step) {
  ZEMtype& destination = cell(step, 0);
  if constexpr (byConstant) {
    if (ORBEL_LIKELY(destination.type == ZEM_INT32)) {
      destination.value.ui64 =
          static_cast<uint32_t>(calculateByConstant<operation>(destination.value.i, step.literal));
      return true;
    }
  }
  return ORBEL_LIKELY(combineAlike<operation>(destination, cell(step, 1), destination)) ||
         compoundAnyKind(step, operation);
}

ORBEL_ALWAYS_INLINE const Step* Slice::storeResult(const Step* step) {
  ZEMtype& destination = cell({step->stored.offset, step->stored.base});
  const ZEMtype& result = cell(*step, 0);
  if (ORBEL_UNLIKELY(!ownsNothing(destination) || !ownsNothing(result))) return step + 1;
  destination.value = result.value;
  destination.type = result.type;
  return step + 2;
}

template <Operation operation, Relation relation>
ORBEL_ALWAYS_INLINE const Step* Slice::countAndTest(const Step* step) {
  ZEMtype& counter = cell(*step, 0);
  const Step* const test = step[1].target;
  if (ORBEL_UNLIKELY(counter.type != ZEM_INT32)) {
    return compound<operation, true>(*step) ? test : nullptr;
  }
  ZEMtype& destination = cell(*test, 0);
  const Step* const target = test->target;
  const bool jumpsWhenTrue = test[1].action == actionOf(Opcode::JumpNotZero);
  const int32_t count = calculateByConstant<operation>(counter.value.i, step->literal);
  const bool outcome = holds(relation, count, static_cast<int32_t>(test->literal));
  setInt32(counter, count);
  becomeInt32(destination, int32_t{outcome});
  return outcome == jumpsWhenTrue ? target : test + 2;
}

template <Relation relation, bool byConstant>
ORBEL_ALWAYS_INLINE const Step* Slice::comparison(const Step* step) {
  ZEMtype& destination = cell(*step, 0);
  const ZEMtype& left = cell(*step, 1);
  const Step* const target = step->target;
  // A comparison is never the last step: code that would run past it becomes a step too.
  const bool jumpsWhenTrue = step[1].action == actionOf(Opcode::JumpNotZero);
  const bool outcome = byConstant && left.type == ZEM_INT32
                           ? holds(relation, left.value.i, static_cast<int32_t>(step->literal))
                           : compare<relation>(left, cell(*step, 2));
  becomeInt32(destination, int32_t{outcome});
  if (target == nullptr) return step + 1;
  return outcome == jumpsWhenTrue ? target : step + 2;
}

namespace {

/// Where the code of each action starts, indexed by the action.
using DispatchTable = std::array<void*, 256>;

DispatchTable dispatchTable(void* otherwise, std::initializer_list<std::pair<uint8_t, void*>> entries) {
  DispatchTable table;
  table.fill(otherwise);
  for (const auto& [action, code] : entries) table[action] = code;
  return table;
}

}  // namespace

// An operation that throws, on a bad pair of values or when memory runs out, ends the run as a failure
// that the thread reports at the line of the step that threw.
int Slice::run(const Step* step) try {
  using enum Operation;
  using enum Relation;
  // Each step jumps to the next one's code itself, so that the processor foresees each of those jumps apart.
  // clang-format off
  static const DispatchTable table = dispatchTable(&&refused, {
      {actionOf(Opcode::Store), &&onStore},
      {actionOf(Opcode::Add), &&onAdd},
      {actionOf(Opcode::Subtract), &&onSubtract},
      {actionOf(Opcode::Multiply), &&onMultiply},
      {actionOf(Opcode::Divide), &&onDivide},
      {actionOf(Opcode::Mod), &&onMod},
      {actionOf(Opcode::And), &&onAnd},
      {actionOf(Opcode::LogicalAnd), &&onLogicalAnd},
      {actionOf(Opcode::Or), &&onOr},
      {actionOf(Opcode::LogicalOr), &&onLogicalOr},
      {actionOf(Opcode::LogicalXor), &&onLogicalXor},
      {andStore(Opcode::Add), &&onAddAndStore},
      {andStore(Opcode::Subtract), &&onSubtractAndStore},
      {andStore(Opcode::Multiply), &&onMultiplyAndStore},
      {andStore(Opcode::Divide), &&onDivideAndStore},
      {andStore(Opcode::Mod), &&onModAndStore},
      {andStore(Opcode::And), &&onAndAndStore},
      {andStore(Opcode::LogicalAnd), &&onAndAndStore},
      {andStore(Opcode::Or), &&onOrAndStore},
      {andStore(Opcode::LogicalOr), &&onOrAndStore},
      {andStore(Opcode::LogicalXor), &&onXorAndStore},
      {byConstant(actionOf(Opcode::Add)), &&onAddByConstant},
      {byConstant(actionOf(Opcode::Subtract)), &&onSubtractByConstant},
      {byConstant(actionOf(Opcode::Multiply)), &&onMultiplyByConstant},
      {byConstant(actionOf(Opcode::Divide)), &&onDivideByConstant},
      {byConstant(actionOf(Opcode::Mod)), &&onModByConstant},
      {byConstant(actionOf(Opcode::And)), &&onAndByConstant},
      {byConstant(actionOf(Opcode::LogicalAnd)), &&onAndByConstant},
      {byConstant(actionOf(Opcode::Or)), &&onOrByConstant},
      {byConstant(actionOf(Opcode::LogicalOr)), &&onOrByConstant},
      {byConstant(actionOf(Opcode::LogicalXor)), &&onXorByConstant},
      {byConstant(andStore(Opcode::Add)), &&onAddAndStoreByConstant},
      {byConstant(andStore(Opcode::Subtract)), &&onSubtractAndStoreByConstant},
      {byConstant(andStore(Opcode::Multiply)), &&onMultiplyAndStoreByConstant},
      {byConstant(andStore(Opcode::Divide)), &&onDivideAndStoreByConstant},
      {byConstant(andStore(Opcode::Mod)), &&onModAndStoreByConstant},
      {byConstant(andStore(Opcode::And)), &&onAndAndStoreByConstant},
      {byConstant(andStore(Opcode::LogicalAnd)), &&onAndAndStoreByConstant},
      {byConstant(andStore(Opcode::Or)), &&onOrAndStoreByConstant},
      {byConstant(andStore(Opcode::LogicalOr)), &&onOrAndStoreByConstant},
      {byConstant(andStore(Opcode::LogicalXor)), &&onXorAndStoreByConstant},
      {byConstant(actionOf(Opcode::Equals)), &&onEqualsConstant},
      {byConstant(actionOf(Opcode::NotEquals)), &&onNotEqualsConstant},
      {byConstant(actionOf(Opcode::LessThan)), &&onLessThanConstant},
      {byConstant(actionOf(Opcode::LessThanEquals)), &&onLessThanEqualsConstant},
      {byConstant(actionOf(Opcode::GreaterThan)), &&onGreaterThanConstant},
      {byConstant(actionOf(Opcode::GreaterThanEquals)), &&onGreaterThanEqualsConstant},
      {byConstant(actionOf(Opcode::PlusEquals)), &&onPlusEqualsConstant},
      {kAddAndJump, &&onAddAndJump},
      {kSubtractAndJump, &&onSubtractAndJump},
      {kAddAndTest + 0, &&onAddAndTestEqual},
      {kAddAndTest + 1, &&onAddAndTestNotEqual},
      {kAddAndTest + 2, &&onAddAndTestLess},
      {kAddAndTest + 3, &&onAddAndTestLessOrEqual},
      {kAddAndTest + 4, &&onAddAndTestGreater},
      {kAddAndTest + 5, &&onAddAndTestGreaterOrEqual},
      {kSubtractAndTest + 0, &&onSubtractAndTestEqual},
      {kSubtractAndTest + 1, &&onSubtractAndTestNotEqual},
      {kSubtractAndTest + 2, &&onSubtractAndTestLess},
      {kSubtractAndTest + 3, &&onSubtractAndTestLessOrEqual},
      {kSubtractAndTest + 4, &&onSubtractAndTestGreater},
      {kSubtractAndTest + 5, &&onSubtractAndTestGreaterOrEqual},
      {byConstant(actionOf(Opcode::MinusEquals)), &&onMinusEqualsConstant},
      {byConstant(actionOf(Opcode::TimesEquals)), &&onTimesEqualsConstant},
      {byConstant(actionOf(Opcode::DivideEquals)), &&onDivideEqualsConstant},
      {byConstant(actionOf(Opcode::ModEquals)), &&onModEqualsConstant},
      {byConstant(actionOf(Opcode::LogicalAndEquals)), &&onLogicalAndEqualsConstant},
      {byConstant(actionOf(Opcode::LogicalOrEquals)), &&onLogicalOrEqualsConstant},
      {byConstant(actionOf(Opcode::LogicalXorEquals)), &&onLogicalXorEqualsConstant},
      {actionOf(Opcode::PlusEquals), &&onPlusEquals},
      {actionOf(Opcode::MinusEquals), &&onMinusEquals},
      {actionOf(Opcode::TimesEquals), &&onTimesEquals},
      {actionOf(Opcode::DivideEquals), &&onDivideEquals},
      {actionOf(Opcode::ModEquals), &&onModEquals},
      {actionOf(Opcode::LogicalAndEquals), &&onLogicalAndEquals},
      {actionOf(Opcode::LogicalOrEquals), &&onLogicalOrEquals},
      {actionOf(Opcode::LogicalXorEquals), &&onLogicalXorEquals},
      {actionOf(Opcode::Equals), &&onEquals},
      {actionOf(Opcode::NotEquals), &&onNotEquals},
      {actionOf(Opcode::LessThan), &&onLessThan},
      {actionOf(Opcode::LessThanEquals), &&onLessThanEquals},
      {actionOf(Opcode::GreaterThan), &&onGreaterThan},
      {actionOf(Opcode::GreaterThanEquals), &&onGreaterThanEquals},
      {actionOf(Opcode::Jump), &&onJump},
      {actionOf(Opcode::JumpZero), &&onJumpZero},
      {actionOf(Opcode::JumpNotZero), &&onJumpNotZero},
      {actionOf(Opcode::JumpIterator), &&onJumpIterator},
      {actionOf(Opcode::ElementRef), &&onElementRef},
      {actionOf(Opcode::ElementRefForWrite), &&onElementRefForWrite},
      {actionOf(Opcode::ResetIterator), &&onResetIterator},
      {actionOf(Opcode::TypeCheck), &&onTypeCheck},
      {kObserveBefore, &&onObserveBefore},
      {kAddArgument, &&onAddArgument},
      {kStartArguments, &&onStartArguments},
      {actionOf(Opcode::LogicalNot), &&onLogicalNot},
      {actionOf(Opcode::UMinus), &&onUMinus},
      {actionOf(Opcode::InitAsType), &&onInitAsType},
      {kInitPlain, &&onInitPlain},
      {actionOf(Opcode::ObjModified), &&onObjModified},
      {actionOf(Opcode::DebugLine), &&onDebugLine},
      {actionOf(Opcode::DebugFile), &&onDebugFile},
      {kBindRegister, &&onBindRegister},
      {kInitLocals, &&onInitLocals},
      {kInitFreshLocals, &&onInitFreshLocals},
      {kReadArgument, &&onReadArgument},
      {kBindGlobal, &&onBindGlobal},
      {kObserveAfter, &&onObserveAfter},
      {actionOf(Opcode::FunctionCall), &&onFunctionCall},
      {actionOf(Opcode::FunctionCallWithSet), &&onFunctionCallWithSet},
      {actionOf(Opcode::Send), &&onSend},
      {actionOf(Opcode::SendAndWait), &&onSendAndWait},
      {actionOf(Opcode::CallMethod), &&onCallMethod},
      {kCallWithArguments, &&onCallWithArguments},
      {kSendWithArguments, &&onSendWithArguments},
      {kSendAndWaitWithArguments, &&onSendAndWaitWithArguments},
      {actionOf(Opcode::Return), &&onReturn},
      {actionOf(Opcode::Exit), &&onExit}});
  // clang-format on
#define ORBEL_DISPATCH() goto* table[step->action]
#define ORBEL_NEXT()  \
  do {                \
    ++step;           \
    ORBEL_DISPATCH(); \
  } while (false)
#define ORBEL_CHECKED(sound)                          \
  do {                                                \
    if (ORBEL_UNLIKELY(!(sound))) return fail(*step); \
    ORBEL_NEXT();                                     \
  } while (false)
#define ORBEL_STORED(...)                                        \
  do {                                                           \
    const Step* const next = operateAndStore<__VA_ARGS__>(step); \
    if (ORBEL_UNLIKELY(next == nullptr)) return fail(*step);     \
    step = next;                                                 \
    ORBEL_DISPATCH();                                            \
  } while (false)
#define ORBEL_JUMPED(sound)                           \
  do {                                                \
    if (ORBEL_UNLIKELY(!(sound))) return fail(*step); \
    step = step[1].target;                            \
    ORBEL_DISPATCH();                                 \
  } while (false)
#define ORBEL_TESTED(...)                                     \
  do {                                                        \
    const Step* const next = countAndTest<__VA_ARGS__>(step); \
    if (ORBEL_UNLIKELY(next == nullptr)) return fail(*step);  \
    step = next;                                              \
    ORBEL_DISPATCH();                                         \
  } while (false)
  // clang-format off
  ORBEL_DISPATCH();
  onStore: ORBEL_CHECKED(store(*step));
  onAdd: ORBEL_CHECKED(binary<Add>(*step));
  onSubtract: ORBEL_CHECKED(binary<Subtract>(*step));
  onMultiply: ORBEL_CHECKED(binary<Multiply>(*step));
  onDivide: ORBEL_CHECKED(binary<Divide>(*step));
  onMod: ORBEL_CHECKED(binary<Remainder>(*step));
  onAnd: onLogicalAnd: ORBEL_CHECKED(binary<And>(*step));
  onOr: onLogicalOr: ORBEL_CHECKED(binary<Or>(*step));
  onLogicalXor: ORBEL_CHECKED(binary<Xor>(*step));
  onAddAndStore: ORBEL_STORED(Add, false);
  onSubtractAndStore: ORBEL_STORED(Subtract, false);
  onMultiplyAndStore: ORBEL_STORED(Multiply, false);
  onDivideAndStore: ORBEL_STORED(Divide, false);
  onModAndStore: ORBEL_STORED(Remainder, false);
  onAndAndStore: ORBEL_STORED(And, false);
  onOrAndStore: ORBEL_STORED(Or, false);
  onXorAndStore: ORBEL_STORED(Xor, false);
  onAddByConstant: ORBEL_CHECKED((binary<Add, true>(*step)));
  onSubtractByConstant: ORBEL_CHECKED((binary<Subtract, true>(*step)));
  onMultiplyByConstant: ORBEL_CHECKED((binary<Multiply, true>(*step)));
  onDivideByConstant: ORBEL_CHECKED((binary<Divide, true>(*step)));
  onModByConstant: ORBEL_CHECKED((binary<Remainder, true>(*step)));
  onAndByConstant: ORBEL_CHECKED((binary<And, true>(*step)));
  onOrByConstant: ORBEL_CHECKED((binary<Or, true>(*step)));
  onXorByConstant: ORBEL_CHECKED((binary<Xor, true>(*step)));
  onAddAndStoreByConstant: ORBEL_STORED(Add, true);
  onSubtractAndStoreByConstant: ORBEL_STORED(Subtract, true);
  onMultiplyAndStoreByConstant: ORBEL_STORED(Multiply, true);
  onDivideAndStoreByConstant: ORBEL_STORED(Divide, true);
  onModAndStoreByConstant: ORBEL_STORED(Remainder, true);
  onAndAndStoreByConstant: ORBEL_STORED(And, true);
  onOrAndStoreByConstant: ORBEL_STORED(Or, true);
  onXorAndStoreByConstant: ORBEL_STORED(Xor, true);
  onPlusEquals: ORBEL_CHECKED(compound<Add>(*step));
  onMinusEquals: ORBEL_CHECKED(compound<Subtract>(*step));
  onTimesEquals: ORBEL_CHECKED(compound<Multiply>(*step));
  onDivideEquals: ORBEL_CHECKED(compound<Divide>(*step));
  onModEquals: ORBEL_CHECKED(compound<Remainder>(*step));
  onLogicalAndEquals: ORBEL_CHECKED(compound<And>(*step));
  onLogicalOrEquals: ORBEL_CHECKED(compound<Or>(*step));
  onLogicalXorEquals: ORBEL_CHECKED(compound<Xor>(*step));
  onPlusEqualsConstant: ORBEL_CHECKED((compound<Add, true>(*step)));
  onMinusEqualsConstant: ORBEL_CHECKED((compound<Subtract, true>(*step)));
  onAddAndJump: ORBEL_JUMPED((compound<Add, true>(*step)));
  onSubtractAndJump: ORBEL_JUMPED((compound<Subtract, true>(*step)));
  onAddAndTestEqual: ORBEL_TESTED(Add, Equal);
  onAddAndTestNotEqual: ORBEL_TESTED(Add, NotEqual);
  onAddAndTestLess: ORBEL_TESTED(Add, Less);
  onAddAndTestLessOrEqual: ORBEL_TESTED(Add, LessOrEqual);
  onAddAndTestGreater: ORBEL_TESTED(Add, Greater);
  onAddAndTestGreaterOrEqual: ORBEL_TESTED(Add, GreaterOrEqual);
  onSubtractAndTestEqual: ORBEL_TESTED(Subtract, Equal);
  onSubtractAndTestNotEqual: ORBEL_TESTED(Subtract, NotEqual);
  onSubtractAndTestLess: ORBEL_TESTED(Subtract, Less);
  onSubtractAndTestLessOrEqual: ORBEL_TESTED(Subtract, LessOrEqual);
  onSubtractAndTestGreater: ORBEL_TESTED(Subtract, Greater);
  onSubtractAndTestGreaterOrEqual: ORBEL_TESTED(Subtract, GreaterOrEqual);
  onTimesEqualsConstant: ORBEL_CHECKED((compound<Multiply, true>(*step)));
  onDivideEqualsConstant: ORBEL_CHECKED((compound<Divide, true>(*step)));
  onModEqualsConstant: ORBEL_CHECKED((compound<Remainder, true>(*step)));
  onLogicalAndEqualsConstant: ORBEL_CHECKED((compound<And, true>(*step)));
  onLogicalOrEqualsConstant: ORBEL_CHECKED((compound<Or, true>(*step)));
  onLogicalXorEqualsConstant: ORBEL_CHECKED((compound<Xor, true>(*step)));

  onEquals: step = comparison<Equal>(step); ORBEL_DISPATCH();
  onNotEquals: step = comparison<NotEqual>(step); ORBEL_DISPATCH();
  onLessThan: step = comparison<Less>(step); ORBEL_DISPATCH();
  onLessThanEquals: step = comparison<LessOrEqual>(step); ORBEL_DISPATCH();
  onGreaterThan: step = comparison<Greater>(step); ORBEL_DISPATCH();
  onGreaterThanEquals: step = comparison<GreaterOrEqual>(step); ORBEL_DISPATCH();
  onEqualsConstant: step = comparison<Equal, true>(step); ORBEL_DISPATCH();
  onNotEqualsConstant: step = comparison<NotEqual, true>(step); ORBEL_DISPATCH();
  onLessThanConstant: step = comparison<Less, true>(step); ORBEL_DISPATCH();
  onLessThanEqualsConstant: step = comparison<LessOrEqual, true>(step); ORBEL_DISPATCH();
  onGreaterThanConstant: step = comparison<Greater, true>(step); ORBEL_DISPATCH();
  onGreaterThanEqualsConstant: step = comparison<GreaterOrEqual, true>(step); ORBEL_DISPATCH();
  onJump: step = step->target; ORBEL_DISPATCH();
  onJumpZero: step = cell(*step, 0).isTrue() ? step + 1 : step->target; ORBEL_DISPATCH();
  onJumpNotZero: step = cell(*step, 0).isTrue() ? step->target : step + 1; ORBEL_DISPATCH();
  onJumpIterator:
    if (const Step* next = nextMember(step)) { step = next; ORBEL_DISPATCH(); }
    return fail(*step);

  onElementRef: ORBEL_CHECKED(referToElement(*step, false));
  onElementRefForWrite: ORBEL_CHECKED(referToElement(*step, true));
  onResetIterator: ORBEL_CHECKED(resetIterator(*step));
  onTypeCheck: ORBEL_CHECKED(cell(*step, 0).type == step->literal || checkType(*step));
  onObserveBefore: ORBEL_CHECKED(observeBefore(*step));
  onAddArgument: ORBEL_CHECKED(addArgument(*step));
  onStartArguments: arguments_.clear(); arguments_.inSet = false; ORBEL_NEXT();

  onLogicalNot: becomeInt32(cell(*step, 0), int32_t{!cell(*step, 1).isTrue()}); ORBEL_NEXT();
  onUMinus: cell(*step, 0).replace(negated(cell(*step, 1), cell(*step, 0).type)); ORBEL_NEXT();
  onInitAsType: initialize(cell(*step, 0), step->literal); ORBEL_NEXT();
  onInitPlain: cell(*step, 0).replace({}).type = step->literal; ORBEL_NEXT();
  onObjModified: thread_.noteObjectModified(); ORBEL_NEXT();
  onDebugLine: thread_.sourceLine = step->literal; ORBEL_NEXT();
  onDebugFile: if (step->fileName) thread_.sourceFile = step->fileName; else noteFile(*step); ORBEL_NEXT();
  onBindRegister: bind(*step, boundRegister(Operand{step->literal})); ORBEL_NEXT();
  onInitLocals: initializeLocals(*step); ORBEL_NEXT();
  onInitFreshLocals: initializeFreshLocals(*step); ORBEL_NEXT();
  onReadArgument: step = readArgument(step); ORBEL_NEXT();
  onBindGlobal: lockGlobals(); bind(*step, *step->global); ORBEL_NEXT();
  onObserveAfter: observeAfter(*step, false); ORBEL_NEXT();

  onFunctionCall: onFunctionCallWithSet: return callFunction(*step);
  onSend: return send(*step, false);
  onSendAndWait: return send(*step, true);
  onSendWithArguments: return sendWithArguments(*step, false);
  onSendAndWaitWithArguments: return sendWithArguments(*step, true);
  onCallMethod: if ((step = callMethod(*step)) != nullptr) ORBEL_DISPATCH(); return 0;
  onCallWithArguments: if ((step = callWithArguments(*step)) != nullptr) ORBEL_DISPATCH(); return 0;
  onReturn: if ((step = returnValue(*step)) != nullptr) ORBEL_DISPATCH(); return 0;
  onExit: if ((step = exitMethod(*step)) != nullptr) ORBEL_DISPATCH(); return 0;
  refused: return refuse(*step);
  // clang-format on
#undef ORBEL_TESTED
#undef ORBEL_JUMPED
#undef ORBEL_STORED
#undef ORBEL_CHECKED
#undef ORBEL_NEXT
#undef ORBEL_DISPATCH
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
bool Slice::addArgumentToSet(const Step& step) {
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
