#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

#include "types/operators/arithmetic.h"
#include "types/operators/comparison.h"
#include "zem/interpreter/Program.h"
#include "zem/interpreter/operand_resolution.h"
#include "zem/threads/ZEMinvocationFrame.h"
#include "zem/threads/ZEMthread.h"

class ZEMobjectInstance;
class ZEMsliceTimer;
class ZEMthread;

namespace orbel {

/// The program in which a slice of the thread's current frame runs, when its method is interpreted and
/// neither tracing nor missing instance data asks for the observed form; else null. `hasInstance` says
/// whether the frame has instance data.
const Program* programToCarryOn(const ZEMthread& thread, bool hasInstance);

/// One run of a program, from the frame's saved position until an instruction hands control elsewhere.
///
/// The lock of the globals is taken at the first step that names a global, and held until the slice calls
/// out of the interpreter or ends. So a statement sees and changes them in one piece.
///
/// With a timer, a call or a return that leaves the thread in an interpreted frame of the same object does
/// not end the run: the timer counts the slice that ended there, and the run goes on with the thread's
/// next slice, in the new frame's program, as the controller would have started it.
class Slice {
 public:
  static constexpr int kFailed = -1;

  Slice(ZEMthread& thread, const Program& program, void* instanceData, ZEMsliceTimer* timer = nullptr);
  ~Slice();
  Slice(const Slice&) = delete;
  Slice& operator=(const Slice&) = delete;

  /// Gives what qal2Interpreter gives.
  int run(const Step* step);

 private:
  class Values;

  /// A subscript of something that has no elements, which is yet to be raised.
  struct BadContainer {
    uint32_t tag;
    const Step* step;
  };

  ZEMtype& cell(Slot slot) const { return *reinterpret_cast<ZEMtype*>(bases_[slot.base] + slot.offset); }
  ZEMtype& cell(const Step& step, size_t operand) const { return cell(step.slots[operand]); }
  ZEMtype& value(const Step& step, size_t operand) const { return cell(step, operand).target(); }
  void bind(const Step& step, ZEMtype& bound) {
    bases_[step.slots[0].base] = reinterpret_cast<std::byte*>(&bound);
  }
  /// An argument is the register that methods name most, and the result of a call the next.
  ZEMtype& boundRegister(Operand operand) const {
    if (operand.registerName() == Register::Argument) return thread_.callStack->argument(operand.index());
    if (operand.registerName() == Register::ReplyResult) return thread_.getReplyResult();
    return registerCell(thread_, operand);
  }
  void lockGlobals() {
    if (!globals_.owns_lock()) globals_.lock();
  }

  // Steps within a slice (Slice.cpp). False or a null next step means failure.
  bool store(const Step& step);
  /// The operation between int32 operands, the right one the step's `literal` when it is a constant. False
  /// for other kinds and for a division by zero, which the operator reports.
  template <Operation operation, bool byConstant>
  bool combineInt32(const Step& step, int32_t& result) const;
  template <Operation operation, bool byConstant = false>
  bool binary(const Step& step);
  template <Operation operation, bool byConstant = false>
  bool compound(const Step& step);
  /// A kOperateAndStore step: the step to go on at, or null when it failed.
  template <Operation operation, bool byConstant>
  const Step* operateAndStore(const Step* step);
  /// After a kOperateAndStore's operation: the step after the STORE when it did the STORE's work, else the
  /// STORE.
  const Step* storeResult(const Step* step);
  template <Relation relation, bool byConstant = false>
  const Step* comparison(const Step* step);
  /// A kAddAndTest or kSubtractAndTest step: the step to go on at, or null when it failed.
  template <Operation operation, Relation relation>
  const Step* countAndTest(const Step* step);
  bool storeAnyKind(const Step& step, const ZEMtype& source);
  bool binaryAnyKind(const Step& step, Operation operation);
  bool compoundAnyKind(const Step& step, Operation operation);
  bool addArgument(const Step& step);
  bool addArgumentToSet(const Step& step);
  bool referToElement(const Step& step, bool forWrite);
  bool checkType(const Step& step);
  bool resetIterator(const Step& step);
  const Step* nextMember(const Step* step);
  void noteFile(const Step& step);
  void initializeLocals(const Step& step);
  void initializeFreshLocals(const Step& step);
  /// The step after the last that it has done the work of.
  const Step* readArgument(const Step* step);
  bool observeBefore(const Step& step);
  void observeAfter(const Step& step, bool jumped);

  /// The end of an operand's pointer chain, or null after a report when that may not be written.
  ZEMtype* writable(const Step& step, size_t operand);

  // Steps that end the slice (Slice_exits.cpp). Those that give a step give where the run goes on in the
  // thread's next slice, or null when it ends with status 0.
  int callFunction(const Step& step);
  int send(const Step& step, bool awaitReply);
  int sendWithArguments(const Step& step, bool awaitReply);
  const Step* callMethod(const Step& step);
  const Step* callWithArguments(const Step& step);
  const Step* callConstantName(const Step& step, const ZEMtype& name);
  /// The count and kinds of the gathered arguments in one word, or kUnknownKinds for kinds beyond a byte.
  uint64_t argumentKinds() const;
  static constexpr uint64_t kUnknownKinds = UINT64_MAX;
  const Step* returnValue(const Step& step);
  const Step* exitMethod(const Step& step);

  /// After a call or return that has `moved` the thread to another of its frames: that frame's step to go
  /// on at within this run, or null.
  const Step* carryOn(bool moved);
  /// Whether the slice that has just ended is followed by the next, which runs `next`, as the timer's
  /// startsNextSlice says; the slices of one method in a row between two of its questions to the turn are
  /// only counted here, and told to the timer at the next question or as the run ends.
  bool startsNextSlice(ZEMinvocationData& next);
  int refuse(const Step& step);
  int fail(const Step& step);

  /// Brings the thread up to date and lets go of the globals, before anything that runs other code.
  void callOut(const Step& step) {
    if (globals_.owns_lock() || !badContainers_.empty()) callOutSlowly();
    noteLine(step);
  }
  void callOutSlowly();
  void noteLine(const Step& at) {
    if (at.origin->line != 0) thread_.sourceLine = at.origin->line;
  }
  void callOutToResume(const Step& step);

  /// The arguments of the next call, while they fit; else they are in the set that the code names. Only
  /// the values that it holds are made, so that a slice that gathers none costs nothing to end.
  struct Arguments {
    static constexpr uint32_t kHeld = ZEMinvocationFrame::kHeldArguments;

    Arguments() {}
    ~Arguments() { clear(); }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    void clear() {
      for (uint32_t i = 0; i < count; ++i) values[i].~ZEMtype();
      count = 0;
    }
    void add(const ZEMtype& value) { new (&values[count++]) ZEMtype(value); }
    /// After the values have been moved away, which leaves them nil.
    void forgetMoved() { count = 0; }

    union {
      ZEMtype values[kHeld];  ///< the first `count` of them made
    };
    uint32_t count = 0;
    bool inSet = false;
  };

  ZEMthread& thread_;
  ZEMsliceTimer* const timer_;
  ZEMobjectInstance* const object_;  ///< on which all of the thread's frames run
  const LocalStart* localStarts_;
  uint32_t level_;  ///< of the frame that runs
  // The program that carryOn found last, for the method at the level.
  const ZEMinvocationData* lastMethod_ = nullptr;
  uint32_t lastLevel_ = 0;
  const Program* lastProgram_ = nullptr;
  // The slices that have gone on in the method that the timer agreed to last, and how many may.
  const ZEMinvocationData* carriedMethod_ = nullptr;
  uint32_t carriedSlices_ = 0;
  uint32_t slicesBeforeAsking_ = 0;
  std::array<std::byte*, Slot::kBaseCount> bases_;
  Arguments arguments_;
  std::unique_lock<std::mutex> globals_;
  std::vector<BadContainer> badContainers_;
  std::vector<ZEMtype*> observedCells_;
};

}  // namespace orbel
