#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMmanifests.h"
#include "types/values/ZEMtype.h"
#include "utils/base/compiler_hints.h"
#include "zem/objects/ZEMinvocationData.h"
#include "zem/threads/FrameStack.h"

/// One activation of a method within a thread.
///
/// Frames live on their thread's frame stack (FrameStack.h), which ZEMthread::makeFrame places them on:
/// a method whose locals are plain value cells (defaultAllocateFrame) has them right after its frame, in
/// the same block, and any other gets them from its own allocateFrame. A frame refers to its caller but
/// does not own it; the thread frees its frames, innermost first.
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

  /// Leaves its caller alone.
  ~ZEMinvocationFrame();

  /// The memory that a frame of `implementation` takes, its locals included when they follow it.
  static size_t bytesFor(const ZEMinvocationData& implementation);

  /// Only a thread's frame stack holds frames.
  static void* operator new(size_t) = delete;
  static void operator delete(void*) = delete;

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

  /// Whether the locals were made as the method's code cache says its code starts them (`startedLocals`),
  /// rather than all nil.
  bool startedLocals() const { return startedLocals_; }

  ZEMtype thisObject;  ///< the OID through which the method was invoked; nil once `delete` has run
  ZEMtype thisMethod;
  ZEMtype argc;

  ZEMinvocationData* const method;
  const uint32_t level;         ///< the inheritance level that supplied the method
  uint32_t programCounter = 0;  ///< where the next slice resumes
  uint32_t stackPointer = 0;    ///< only shown in dumps

  const uint32_t threadStackSize;  ///< in bytes
  void* const threadStack;         ///< the method's locals; null when the size is 0

  ZEMinvocationFrame* callerFrame = nullptr;  ///< not owned; null for the invocation's first frame

 private:
  /// Whether the locals follow the frame in its block.
  static bool keepsLocalsAfter(const ZEMinvocationData& implementation);
  void* placeLocals(ZEMinvocationData* implementation);
  void clearLocals();
  void clearEveryLocal();

  void makeArgumentArray();
  void ownName();
  ZEMtype& argumentOfArray(uint16_t number);

  ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                     const ZEMstring* name, ZEMtype* members, uint32_t count, bool take);
  static bool sharesName(const ZEMinvocationFrame& caller, const ZEMstring& name);
  void holdArguments(ZEMtype* members, uint32_t count, bool take);
  void dropHeld();

  /// Shows what `owned` holds in `cell` without a reference of its own.
  static void borrow(ZEMtype& cell, const ZEMtype& owned) {
    cell.value = owned.value;
    cell.type = owned.type;
  }
  /// Makes a borrowing cell nil without touching what it showed.
  static void forget(ZEMtype& cell) {
    cell.value.ui64 = 0;
    cell.type = ZEM_NIL;
  }

  ZEMtype argv_;
  union {
    ZEMtype held_[kHeldArguments];  ///< the first heldCount_ of them made
  };
  uint32_t heldCount_ = 0;  ///< arguments in held_, none once argv_ stands for them
  bool arrayMade_ = true;
  bool borrowsObject_ = false;  ///< thisObject is the caller's, without a reference of its own
  bool borrowsName_ = false;    ///< and so is thisMethod
  bool startedLocals_;          ///< set as the locals are placed, before the members after them
};

// A call makes a frame and its return takes it away, so both are inline.

namespace orbel {
/// Where the locals start in a frame's block.
inline constexpr size_t kFrameLocalsOffset =
    (sizeof(ZEMinvocationFrame) + FrameStack::kGrain - 1) / FrameStack::kGrain * FrameStack::kGrain;
}  // namespace orbel

inline ZEMinvocationFrame::ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation,
                                              uint32_t foundLevel, const ZEMstring& name, uint32_t count,
                                              ZEMarray arguments)
    : thisObject(std::move(target)),
      thisMethod(name),
      argc(count),
      method(implementation),
      level(foundLevel),
      threadStackSize(implementation->stackSize),
      threadStack(placeLocals(implementation)),
      argv_(std::move(arguments)) {}

inline ZEMinvocationFrame::ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation,
                                              uint32_t foundLevel, const ZEMstring& name, ZEMtype* members,
                                              uint32_t count, bool take)
    : ZEMinvocationFrame(std::move(target), implementation, foundLevel, &name, members, count, take) {}

inline ZEMinvocationFrame::ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation,
                                              uint32_t foundLevel, const ZEMstring* name, ZEMtype* members,
                                              uint32_t count, bool take)
    : thisObject(std::move(target)),
      thisMethod(name != nullptr ? ZEMtype(*name) : ZEMtype()),
      argc(count),
      method(implementation),
      level(foundLevel),
      threadStackSize(implementation->stackSize),
      threadStack(placeLocals(implementation)),
      heldCount_(count),
      arrayMade_(false) {
  holdArguments(members, count, take);
}

// Every call of a method of the same object makes one of these.
ORBEL_ALWAYS_INLINE ZEMinvocationFrame::ZEMinvocationFrame(const ZEMinvocationFrame& caller,
                                                           ZEMinvocationData* implementation,
                                                           uint32_t foundLevel, const ZEMstring& name,
                                                           ZEMtype* members, uint32_t count, bool take,
                                                           const ZEMtype* lastingName)
    : argc(count),
      method(implementation),
      level(foundLevel),
      threadStackSize(implementation->stackSize),
      threadStack(placeLocals(implementation)),
      heldCount_(count),
      arrayMade_(false),
      borrowsObject_(true) {
  borrow(thisObject, caller.thisObject);
  const ZEMtype* const shown = lastingName != nullptr     ? lastingName
                               : sharesName(caller, name) ? &caller.thisMethod
                                                          : nullptr;
  if (shown != nullptr) {
    borrow(thisMethod, *shown);
    borrowsName_ = true;
  } else {
    thisMethod.replace(ZEMtype(name));
  }
  holdArguments(members, count, take);
}

inline void ZEMinvocationFrame::holdArguments(ZEMtype* members, uint32_t count, bool take) {
  for (uint32_t index = 0; index < count; ++index) {
    if (take) {
      new (&held_[index]) ZEMtype(std::move(members[index]));
    } else {
      new (&held_[index]) ZEMtype(members[index]);
    }
  }
}

// A method that calls itself names itself with the same storage as its caller.
inline bool ZEMinvocationFrame::sharesName(const ZEMinvocationFrame& caller, const ZEMstring& name) {
  return caller.thisMethod.isString() && caller.thisMethod.asString().storage() == name.storage();
}

inline bool ZEMinvocationFrame::keepsLocalsAfter(const ZEMinvocationData& implementation) {
  return implementation.stackSize != 0 && implementation.allocateFrame == defaultAllocateFrame;
}

inline size_t ZEMinvocationFrame::bytesFor(const ZEMinvocationData& implementation) {
  return keepsLocalsAfter(implementation) ? orbel::kFrameLocalsOffset + implementation.stackSize
                                          : sizeof(ZEMinvocationFrame);
}

// Locals that follow the frame start as nil, as those of defaultAllocateFrame do: all bits zero; or, once the
// interpreter has read the method, as the code that the frame runs first would start them.
inline void* ZEMinvocationFrame::placeLocals(ZEMinvocationData* implementation) {
  startedLocals_ = false;
  if (implementation->stackSize == 0) return nullptr;
  if (!keepsLocalsAfter(*implementation)) return implementation->allocateFrame(implementation);
  void* const locals = reinterpret_cast<std::byte*>(this) + orbel::kFrameLocalsOffset;
  const orbel::CodeCache* const code = implementation->hasCodeCache.load(std::memory_order_acquire)
                                           ? implementation->codeCache.get()
                                           : nullptr;
  if (code != nullptr && !code->startedLocals.empty()) {
    std::memcpy(locals, static_cast<const void*>(code->startedLocals.data()), implementation->stackSize);
    startedLocals_ = true;
    return locals;
  }
  static_assert(ZEM_NIL == 0);
  std::memset(locals, 0, implementation->stackSize);
  return locals;
}

// The next frame in this memory starts its locals anew, so only what a cell owns needs to go; once the
// interpreter has read the method, it knows the few cells that may own anything.
inline void ZEMinvocationFrame::clearLocals() {
  const orbel::CodeCache* const code =
      method->hasCodeCache.load(std::memory_order_acquire) ? method->codeCache.get() : nullptr;
  if (code == nullptr || !code->owningLocals) return clearEveryLocal();
  auto* const cells = static_cast<std::byte*>(threadStack);
  for (const uint32_t offset : *code->owningLocals) {
    ZEMtype& cell = *reinterpret_cast<ZEMtype*>(cells + offset);
    // The numbers that code computes with most are told apart by one comparison.
    static_assert(ZEM_NIL == 0 && ZEM_INT32 == 1 && ZEM_INT64 == 2 && ZEM_FLOAT == 3 && ZEM_DOUBLE == 4);
    if (cell.type > ZEM_DOUBLE && !orbel::kSelfContainedKinds.contains(cell.type)) [[unlikely]]
      cell.releaseValue();
  }
}

inline ZEMinvocationFrame::~ZEMinvocationFrame() {
  if (keepsLocalsAfter(*method)) {
    clearLocals();
  } else if (threadStackSize != 0) {
    method->freeFrame(method, threadStack);
  }
  // Only the bits were the caller's, and the caller may be gone by now.
  if (borrowsObject_) forget(thisObject);
  if (borrowsName_) forget(thisMethod);
  dropHeld();
}

inline void ZEMinvocationFrame::dropHeld() {
  for (uint32_t index = 0; index < heldCount_; ++index) held_[index].~ZEMtype();
  heldCount_ = 0;
}
