#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMtype.h"

struct ZEMinvocationData;

/// One activation of a method within a thread.
///
/// A method that another of the same object calls gets its few arguments in the frame itself, and the
/// array that the `argv` register shows is only made when something asks for it. Until then the argument
/// cells are those of the frame, so the method reads and writes the same values either way.
struct ZEMinvocationFrame final {
  /// The most arguments that a frame holds without an array.
  static constexpr uint32_t kHeldArguments = 4;

  ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                     const ZEMstring& name, uint32_t count, ZEMarray arguments);
  /// Copies `count` arguments, at most kHeldArguments, from `members`, or with `take` moves them.
  ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                     const ZEMstring& name, ZEMtype* members, uint32_t count, bool take);
  /// The same for a method of the caller's object, whose OID the frame shows as the caller does. The
  /// caller owns the frame and outlives it, so the frame holds no reference of its own on the OID, nor on
  /// its name when that is the caller's or is held by `lastingName`, a cell that outlives the frame.
  ZEMinvocationFrame(const ZEMinvocationFrame& caller, ZEMinvocationData* implementation, uint32_t foundLevel,
                     const ZEMstring& name, ZEMtype* members, uint32_t count, bool take,
                     const ZEMtype* lastingName = nullptr);
  ZEMinvocationFrame(const ZEMinvocationFrame&) = delete;
  ZEMinvocationFrame& operator=(const ZEMinvocationFrame&) = delete;

  /// Frees the frames of its callers too, without recursion.
  ~ZEMinvocationFrame();

  /// Each call makes a frame and each return frees one, so frames are kept for reuse (BlockCache.h).
  static void* operator new(size_t size);
  static void operator delete(void* frame);

  /// The cell of the `argv` register: an array of the arguments unless code has stored something else.
  ZEMtype& argv() {
    if (!arrayMade_) makeArgumentArray();
    return argv_;
  }

  /// The cell of argument `number`, which is added to the array when there is none such.
  ZEMtype& argument(uint16_t number) {
    if (number < heldCount_) return held_[number];
    return argumentOfArray(number);
  }

  /// The cells of the arguments that the frame holds itself, and where their count is kept. The count
  /// drops to 0 when the array is made.
  ZEMtype* heldArguments() { return held_; }
  const uint32_t* heldArgumentCount() const { return &heldCount_; }

  /// Makes thisObject nil, as `delete` does.
  void clearThisObject();

  /// The cell of the `thisMethod` register, for code that may write it: a name borrowed from the caller
  /// is first given a reference of the frame's own, so that a store releases only what the frame held.
  ZEMtype& ownThisMethod() {
    if (borrowsName_) ownName();
    return thisMethod;
  }

  ZEMtype thisObject;  ///< the OID through which the method was invoked; nil once `delete` has run
  ZEMtype thisMethod;
  ZEMtype argc;

  ZEMinvocationData* const method;
  const uint32_t level;         ///< the inheritance level that supplied the method
  uint32_t programCounter = 0;  ///< where the next slice resumes
  uint32_t stackPointer = 0;    ///< only shown in dumps

  const uint32_t threadStackSize;  ///< in bytes
  void* const threadStack;         ///< the method's locals; null when the size is 0

  std::unique_ptr<ZEMinvocationFrame> callerFrame;

 private:
  void makeArgumentArray();
  void ownName();
  ZEMtype& argumentOfArray(uint16_t number);

  ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                     const ZEMstring* name, ZEMtype* members, uint32_t count, bool take);
  static bool sharesName(const ZEMinvocationFrame& caller, const ZEMstring& name);
  void dropHeld();

  ZEMtype argv_;
  union {
    ZEMtype held_[kHeldArguments];  ///< the first heldCount_ of them made
  };
  uint32_t heldCount_ = 0;  ///< arguments in held_, none once argv_ stands for them
  bool arrayMade_ = true;
  bool borrowsObject_ = false;  ///< thisObject is the caller's, without a reference of its own
  bool borrowsName_ = false;    ///< and so is thisMethod
};
