#include <climits>
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>

#include "types/system/debug_flags.h"
#include "types/values.h"
#include "utils/base/compiler_hints.h"
#include "zem/interpreter/Slice.h"
#include "zem/interpreter/function_lookup.h"
#include "zem/interpreter/operand_resolution.h"
#include "zem/interpreter/trace.h"
#include "zem/interpreter/value_steps.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMclass.h"
#include "zem/objects/ZEMinvocationData.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/objects/method_lookup.h"
#include "zem/threads/MethodTally.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/exceptions.h"

namespace orbel {

/// The values of a step's operands, in a form that outlasts the lock of the globals: copies while that is
/// held, else the cells themselves.
class Slice::Values {
 public:
  Values(const Slice& slice, const Step& step, size_t first) {
    const std::vector<Slot>& slots = step.origin->slots;
    if (slice.globals_.owns_lock()) copies_.reserve(slots.size());
    for (size_t i = first; i < slots.size(); ++i) {
      const ZEMtype& value = slice.cell(slots[i]).target();
      values_[i - first] = slice.globals_.owns_lock() ? &copies_.emplace_back(value) : &value;
    }
  }

  const ZEMtype& operator[](size_t index) const { return *values_[index]; }
  const ZEMtype* const* data() const { return values_.data(); }

 private:
  std::array<const ZEMtype*, kMaxCallArguments> values_;
  std::vector<ZEMtype> copies_;
};

void Slice::callOutSlowly() {
  if (globals_.owns_lock()) globals_.unlock();
  for (const BadContainer& bad : badContainers_) {
    noteLine(*bad.step);
    raiseException(&thread_, 2, ZEMarray::of({"badType", bad.tag}));
  }
  badContainers_.clear();
}

ORBEL_ALWAYS_INLINE void Slice::callOutToResume(const Step& step) {
  callOut(step);
  thread_.setPC(step.origin->decoded.nextPosition());
}

int Slice::callFunction(const Step& step) {
  if (writable(step, 0) == nullptr) return fail(step);
  const Values arguments(*this, step, 1);
  const bool usedGlobals = globals_.owns_lock();
  callOutToResume(step);
  if (!usedGlobals) return step.origin->builtin->call(&thread_, cell(step, 0), arguments.data());

  // The result is stored as the built-in would have stored it: through a pointer held in the destination.
  ZEMtype result;
  const int status = step.origin->builtin->call(&thread_, result, arguments.data());
  lockGlobals();
  if (ZEMtype* destination = writable(step, 0)) destination->replace(std::move(result));
  return status;
}

int Slice::send(const Step& step, bool awaitReply) {
  const Values operands(*this, step, 0);
  callOutToResume(step);
  sendAndWait(thread_, awaitReply, operands[0], operands[1], operands[2], operands[3]);
  return 0;
}

int Slice::sendWithArguments(const Step& step, bool awaitReply) {
  if (arguments_.inSet) return send(step, awaitReply);
  const Values operands(*this, step, 0);
  callOutToResume(step);
  sendAndWait(thread_, awaitReply, operands[0], {arguments_.values, arguments_.count}, operands[2],
              operands[3]);
  arguments_.clear();
  return 0;
}

ORBEL_ALWAYS_INLINE bool Slice::startsNextSlice(ZEMinvocationData& next) {
  if (&next == carriedMethod_ && carriedSlices_ < slicesBeforeAsking_) [[likely]] {
    ++carriedSlices_;
    return true;
  }
  timer_->carriedOn(std::exchange(carriedSlices_, 0));
  const bool goesOn = timer_->startsNextSlice(next);
  carriedMethod_ = goesOn ? &next : nullptr;
  slicesBeforeAsking_ = goesOn ? timer_->slicesBeforeAsking() : 0;
  return goesOn;
}

Slice::~Slice() {
  if (carriedSlices_ != 0) timer_->carriedOn(carriedSlices_);
}

// What the controller checks and looks up before each slice, the run checks here: that the object is
// still there, the frame's instance data and program, and the position at which the frame goes on.
ORBEL_ALWAYS_INLINE const Step* Slice::carryOn(bool moved) {
  if (!moved || timer_ == nullptr || thread_.deletedItsObject || object_->isDeleted()) return nullptr;
  const ZEMinvocationFrame& frame = *thread_.callStack;
  // A frame of the method that ran last, at the same level, goes on in the same program, whose instance
  // data, constants and globals the run has already.
  if (frame.method == lastMethod_ && frame.level == lastLevel_ && !qal2Out.enabled(kLogTrace)) {
    const Step* const next = lastProgram_->entryAt(frame.programCounter, frame.startedLocals());
    if (next == nullptr || !startsNextSlice(*frame.method)) return nullptr;
    bases_[Slot::kLocals] = static_cast<std::byte*>(frame.threadStack);
    return next;
  }
  std::byte* instance = bases_[Slot::kInstance];
  if (frame.level != level_) {
    if (frame.level >= object_->objectClass->tableSize()) return nullptr;
    instance = static_cast<std::byte*>(object_->instanceData(frame.level));
  }
  const Program* const program = programToCarryOn(thread_, instance != nullptr);
  lastProgram_ = program;
  lastMethod_ = program != nullptr ? frame.method : nullptr;
  lastLevel_ = frame.level;
  if (program == nullptr) return nullptr;
  // A fast program notes its file only here, where the thread enters it from another's frame.
  if (program->file() != nullptr) thread_.sourceFile = program->file();
  const Step* const next = program->entryAt(frame.programCounter, frame.startedLocals());
  if (next == nullptr || !startsNextSlice(*frame.method)) return nullptr;
  bases_[Slot::kLocals] = static_cast<std::byte*>(frame.threadStack);
  bases_[Slot::kInstance] = instance;
  bases_[Slot::kConstants] = reinterpret_cast<std::byte*>(const_cast<ZEMtype*>(program->constants()));
  localStarts_ = program->localStarts();
  level_ = frame.level;
  if (globals_.mutex() != &program->globalsLock()) {
    globals_ = std::unique_lock<std::mutex>(program->globalsLock(), std::defer_lock);
  }
  return next;
}

const Step* Slice::callMethod(const Step& step) {
  const Values operands(*this, step, 0);
  const ZEMinvocationFrame* const caller = thread_.callStack;
  callOutToResume(step);
  callMethodAndYield(thread_, operands[0], operands[1]);
  return carryOn(thread_.callStack->callerFrame == caller);
}

const Step* Slice::callWithArguments(const Step& step) {
  if (arguments_.inSet) return callMethod(step);
  const ZEMtype& name = value(step, 0);
  if (step.slots[0].base == Slot::kConstants && name.isString() && !ZEMdebugging(ZEM_DEBUG_METHODS)) {
    return callConstantName(step, name);
  }
  // A global's value may change as soon as the lock is let go of.
  const std::optional<ZEMtype> copy = globals_.owns_lock() ? std::optional<ZEMtype>(name) : std::nullopt;
  const ZEMinvocationFrame* const caller = thread_.callStack;
  callOutToResume(step);
  callMethodAndYield(thread_, copy ? *copy : name, {arguments_.values, arguments_.count});
  arguments_.clear();
  return carryOn(thread_.callStack->callerFrame == caller);
}

// The call site remembers what the lookup found for the object's class and the kinds of the arguments, and
// the next such call enters it as callOwnMethod would: counted, in a frame that takes the arguments over and
// shows the name of the site's own constant.
const Step* Slice::callConstantName(const Step& step, const ZEMtype& name) {
  const ZEMinvocationFrame* const caller = thread_.callStack;
  const ZEMclass* const objectClass = object_->objectClass;
  const uint64_t version = methodsVersion();
  const uint64_t kinds = argumentKinds();
  CallSiteCache::Found found;
  callOutToResume(step);
  if (kinds != kUnknownKinds && step.origin->callSite.find(objectClass, version, kinds, found)) {
    const NoCancellation noCancellation;
    MethodTally::ofThisKernelThread().countInvocation(*found.method);
    thread_.pushFrame(found.method, found.level, name.asString(), arguments_.values, arguments_.count, true,
                      &name);
    // A run with a timer belongs to a controller that runs the thread in slices, whose yield does nothing.
    if (timer_ == nullptr) thread_.yieldSlice();
    arguments_.forgetMoved();
    return carryOn(true);
  }
  callMethodAndYield(thread_, name, {arguments_.values, arguments_.count});
  arguments_.clear();
  const ZEMinvocationFrame& current = *thread_.callStack;
  const bool entered = current.callerFrame == caller;
  if (entered && kinds != kUnknownKinds) {
    step.origin->callSite.remember(objectClass, version, kinds, {current.method, current.level});
  }
  return carryOn(entered);
}

uint64_t Slice::argumentKinds() const {
  static_assert(Arguments::kHeld < 8);
  uint64_t kinds = arguments_.count;
  for (uint32_t i = 0; i < arguments_.count; ++i) {
    const uint32_t tag = arguments_.values[i].type;
    if (tag > UINT8_MAX) return kUnknownKinds;
    kinds |= uint64_t{tag} << (CHAR_BIT * (i + 1));
  }
  return kinds;
}

const Step* Slice::returnValue(const Step& step) {
  const ZEMinvocationFrame* const caller = thread_.callStack->callerFrame;
  // A called method that is not traced returns to its caller as returnReply would make it. A result that
  // owns nothing goes straight into the caller's result cell, before the globals that it may be are let
  // go of; an exception still to be raised comes first.
  const bool returnsToCaller = caller != nullptr && !ZEMdebugging(ZEM_DEBUG_METHODS);
  const ZEMtype& returned = cell(step, 0);
  if (returnsToCaller && kSelfContainedKinds.contains(returned.type) && badContainers_.empty()) {
    thread_.setPlainOwnResult(returned);
    callOut(step);
    const NoCancellation noCancellation;
    thread_.popFrame();
    return carryOn(true);
  }
  ZEMtype result = returned;  // a copy, since the frame is about to go
  callOut(step);
  if (returnsToCaller) {
    const NoCancellation noCancellation;
    thread_.returnToCaller(std::move(result));
    return carryOn(true);
  }
  returnReply(&thread_, result);
  return carryOn(caller != nullptr && thread_.callStack == caller);
}

const Step* Slice::exitMethod(const Step& step) {
  callOut(step);
  const ZEMinvocationFrame* const caller = thread_.callStack->callerFrame;
  returnFromFrame(&thread_);
  return carryOn(caller != nullptr && thread_.callStack == caller);
}

int Slice::fail(const Step& step) {
  callOut(step);
  return kFailed;
}

int Slice::refuse(const Step& step) {
  callOut(step);
  const DecodedInstruction& decoded = step.origin->decoded;
  std::ostringstream complaint;
  if (step.action == kBadOperand) {
    reportBadOperand(step.literal);
  } else if (step.action == kBadType) {
    complaint << "qal2Interpreter:  illegal type=" << step.literal << '\n';
  } else if (step.action == kBadCall) {
    findCalledFunction(FunctionName{decoded.operands[0]}, thread_.callStack->method->constants, &complaint);
  } else {
    ORBEL_LOG(qal2Err, kLogError, "qal2Interpreter:  unsupported instruction=", decoded.opcodeWord);
    dumpThread(&thread_, complaint);
  }
  std::cerr << complaint.str() << std::flush;
  return kFailed;
}

}  // namespace orbel
