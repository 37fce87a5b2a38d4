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

class ZEMthread;

namespace orbel {

/// One run of a program, from the frame's saved position until an instruction hands control elsewhere.
///
/// The lock of the globals is taken at the first step that names a global, and held until the slice calls
/// out of the interpreter or ends. So a statement sees and changes them in one piece.
class Slice {
 public:
  static constexpr int kFailed = -1;

  Slice(ZEMthread& thread, const Program& program, void* instanceData);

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
  template <Operation operation>
  bool binary(const Step& step);
  template <Operation operation>
  bool compound(const Step& step);
  template <Relation relation>
  const Step* comparison(const Step* step);
  bool storeAnyKind(const Step& step, const ZEMtype& source);
  bool binaryAnyKind(const Step& step, Operation operation);
  bool compoundAnyKind(const Step& step, Operation operation);
  bool addArgument(const Step& step);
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

  // Steps that end the slice (Slice_exits.cpp).
  int callFunction(const Step& step);
  int send(const Step& step, bool awaitReply);
  int callMethod(const Step& step);
  int callWithArguments(const Step& step);
  int returnValue(const Step& step);
  int exitMethod(const Step& step);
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

    union {
      ZEMtype values[kHeld];  ///< the first `count` of them made
    };
    uint32_t count = 0;
    bool inSet = false;
  };

  ZEMthread& thread_;
  const LocalStart* const localStarts_;
  std::array<std::byte*, Slot::kBaseCount> bases_;
  Arguments arguments_;
  std::unique_lock<std::mutex> globals_;
  std::vector<BadContainer> badContainers_;
  std::vector<ZEMtype*> observedCells_;
};

}  // namespace orbel
