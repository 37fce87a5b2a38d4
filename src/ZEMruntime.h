#pragma once

// The one header that the C++ modules written by qal2c include. It stays small, so that a module
// compiles quickly: values and their operators, what a module hands to the runtime, and one class
// through which a method's code does everything else that the interpreter does for an instruction.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

#include "bytecode/operands.h"
#include "types/operators/arithmetic.h"
#include "types/operators/comparison.h"
#include "types/operators/negation.h"
#include "types/values/ZEMtype.h"
#include "utils/base/compiler_hints.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/definition.h"

class ZEMthread;
class ZEMclass;
struct ZEMinvocationFrame;

/// Generated functions use the platform's own calling convention.
#define ZEM_CORE_CALL
#define ZEM_DLL_EXPORT __attribute__((visibility("default")))

/// The lock of a module's globals, which the runtime makes. It lives as long as the process.
struct ZEMmoduleGlobals;
ZEMmoduleGlobals* ZEMnewModuleGlobals();

class ZEMnativeSlice;

/// The memory of a method's frame storage. Each call makes a frame and each return frees one, so the
/// memory is kept for the next frames of the same size that the kernel thread makes.
void* ZEMtakeFrameMemory(size_t size);
void ZEMkeepFrameMemory(void* frame, size_t size);

/// The lowest address of this kernel thread's stack that function blocks may take, which leaves room below
/// for the built-ins that the deepest one calls and for the report of its failure.
uintptr_t ZEMfunctionStackFloor();

/// The zero of a kind whose values own nothing, as ZEMtype::ofType gives it, made in place.
inline ZEMtype ZEMnativeZero(uint32_t tag) {
  ZEMtype zero;
  zero.type = tag;
  return zero;
}

/// A value cell that a function keeps on its own stack. Most hold numbers, which own nothing, so it asks the
/// value to let go of its storage only when it holds one; the test stays in the function.
union ZEMlocalCell {
  ORBEL_ALWAYS_INLINE ZEMlocalCell() : cell() {}
  ORBEL_ALWAYS_INLINE ~ZEMlocalCell() {
    if (!orbel::kSelfContainedKinds.contains(cell.type)) [[unlikely]]
      cell.~ZEMtype();
  }
  ZEMlocalCell(const ZEMlocalCell&) = delete;
  ZEMlocalCell& operator=(const ZEMlocalCell&) = delete;
  ZEMtype cell;
};

/// The same for a cell that holds a number of one kind from start to end, which never owns anything. A direct
/// function, which is entered once a call, keeps its numbers so; a loop over such a cell is slower.
union ZEMnumberCell {
  ORBEL_ALWAYS_INLINE explicit ZEMnumberCell(uint32_t tag) : cell(ZEMnativeZero(tag)) {}
  ORBEL_ALWAYS_INLINE ~ZEMnumberCell() {}
  ZEMnumberCell(const ZEMnumberCell&) = delete;
  ZEMnumberCell& operator=(const ZEMnumberCell&) = delete;
  ZEMtype cell;
};

/// Gives a cell of a frame, which holds numbers of kind T, a number that code kept as a plain C++ value.
template <orbel::PlainNumber T>
ORBEL_ALWAYS_INLINE void ZEMkeepNumber(ZEMtype& cell, T number) {
  cell.value = ZEMtype(number).value;
}

/// A value cell for an operation on a number that the code keeps as a plain C++ value: it holds the number
/// while the full expression that made it runs, and gives the number back at its end. Code never lets such a
/// number take another kind, so that the payload is all it gives back.
template <orbel::PlainNumber T>
class ZEMnumberPlace {
 public:
  ORBEL_ALWAYS_INLINE explicit ZEMnumberPlace(T& number) : number_(number), cell_(number) {}
  ORBEL_ALWAYS_INLINE ~ZEMnumberPlace() { number_ = cell_.template payloadAs<T>(); }
  ZEMnumberPlace(const ZEMnumberPlace&) = delete;
  ZEMnumberPlace& operator=(const ZEMnumberPlace&) = delete;
  ORBEL_ALWAYS_INLINE ZEMtype& cell() && { return cell_; }

 private:
  T& number_;
  ZEMtype cell_;
};

/// The arguments of one call, which a method function gathers where its code builds a set that only ever
/// carries the arguments of calls: so a call needs no set. Once the arguments no longer fit, or one is a
/// set, whose members it stands for, they go into a set after all, as the code would have built it.
///
/// Only the values that it holds are made, so that one that a slice never fills costs nothing to drop.
class ZEMnativeArguments {
 public:
  static constexpr uint32_t kHeld = 4;

  ORBEL_ALWAYS_INLINE ZEMnativeArguments() {}
  ORBEL_ALWAYS_INLINE ~ZEMnativeArguments() { dropValues(); }
  ZEMnativeArguments(const ZEMnativeArguments&) = delete;
  ZEMnativeArguments& operator=(const ZEMnativeArguments&) = delete;

  /// INIT_AS_TYPE of the set.
  ORBEL_ALWAYS_INLINE void start() {
    dropValues();
    if (!set_.isNil()) set_.releaseValue();
  }

  /// LOGICAL_OR_EQUALS into the set.
  ORBEL_ALWAYS_INLINE bool add(ZEMnativeSlice& slice, const ZEMtype& argument) {
    const ZEMtype& value = argument.target();
    if (set_.isNil() && count_ < kHeld && !value.isSet()) [[likely]] {
      new (&values_[count_++]) ZEMtype(value);
      return true;
    }
    return addToSet(slice, value);
  }

  /// The arguments, once no set holds them.
  ZEMtype* values() { return values_; }
  const ZEMtype* values() const { return values_; }
  uint32_t count() const { return count_; }
  /// The set that holds them, or nil.
  const ZEMtype& set() const { return set_; }

 private:
  bool addToSet(ZEMnativeSlice& slice, const ZEMtype& value);
  ORBEL_ALWAYS_INLINE void dropValues() {
    for (uint32_t i = 0; i < count_; ++i) {
      if (!orbel::kSelfContainedKinds.contains(values_[i].type)) [[unlikely]]
        values_[i].~ZEMtype();
    }
    count_ = 0;
  }

  union {
    ZEMtype values_[kHeld];  ///< the first count_ of them made
  };
  uint32_t count_ = 0;
  ZEMtype set_;
};

/// Everything a method function needs for one slice of its thread: its frame, its instance, the lock of its
/// module's globals and the thread's notes. Each operation does what the interpreter does for the
/// instruction of the same name; one that gives false has ended the method's run with an error, and the
/// function then returns fail().
class ZEMnativeSlice {
 public:
  ZEMnativeSlice(ZEMthread* thread, ZEMmoduleGlobals* globals, bool needsInstance);
  ZEMnativeSlice(const ZEMnativeSlice&) = delete;
  ZEMnativeSlice& operator=(const ZEMnativeSlice&) = delete;
  /// A slice that a failure ends (a bad pair, or memory that ran out, thrown through the method function)
  /// still lets go of the globals here, but raises nothing that it has held back.
  ~ZEMnativeSlice() {
    noteLine();
    if (globalsLocked_ || pendingBadType_ != 0) leaveSlowly();
  }

  /// False when the method's object has no variables at this level although the class has some.
  bool ready() const { return instance_ != nullptr || !needsInstance_; }
  void* frame() const { return frame_; }
  void* instance() const { return instance_; }
  uint32_t position() const { return *programCounter_; }

  // Notes, as DEBUG_LINE, DEBUG_FILE and OBJ_MODIFIED make them. The line reaches the thread before
  // anything can show it, so that a loop need not store it each time round.
  void line(uint32_t number) { line_ = number; }
  void file(const char* name) { *file_ = name; }
  void modified() { *modified_ = true; }

  /// A register that code may write, or an argument, of the current frame. Any other word is reported
  /// and gives a copy of the register's value, so that a store into it changes nothing.
  ZEMtype& registerCell(uint32_t operandWord) {
    // An argument that the frame holds is the register that methods name most.
    const orbel::Operand operand{operandWord};
    if (operand.registerName() == orbel::Register::Argument && operand.index() < *heldArgumentCount_)
      return heldArguments_[operand.index()];
    return anyRegisterCell(operandWord);
  }
  /// Any register, to be read.
  const ZEMtype& registerValue(uint32_t operandWord);
  /// Whether the frame holds exactly `count` arguments in cells of its own, which heldArgument gives.
  bool holdsArguments(uint32_t count) const { return *heldArgumentCount_ == count; }
  ZEMtype& heldArgument(uint32_t index) { return heldArguments_[index]; }

  /// Taken at the first use of a global and held until the slice calls out or ends.
  void lockGlobals() {
    if (!globalsLocked_) lockGlobalsSlowly();
  }

  // The slow paths of the operations. `readOnly` says that the destination operand is a read-only
  // element reference.
  bool store(ZEMtype& destination, const ZEMtype& source, bool readOnly);
  bool binary(orbel::Operation operation, ZEMtype& destination, const ZEMtype& left, const ZEMtype& right,
              bool readOnly);
  bool compound(orbel::Operation operation, ZEMtype& destination, const ZEMtype& right, bool readOnly);
  /// INIT_AS_TYPE of `tag` and then PLUS_EQUALS of `source`, as the code that reads an argument into a
  /// cell of its declared kind does. An int32 into a cell that owns nothing is only copied.
  ORBEL_ALWAYS_INLINE bool convert(ZEMtype& destination, uint32_t tag, const ZEMtype& source) {
    if (tag == ZEM_INT32 && source.type == ZEM_INT32 && orbel::kSelfContainedKinds.contains(destination.type))
        [[likely]] {
      destination.value.ui64 = 0;
      destination.value.i = source.value.i;
      destination.type = ZEM_INT32;
      return true;
    }
    return convertSlowly(destination, tag, source);
  }
  void negate(ZEMtype& destination, const ZEMtype& source);
  bool subscript(ZEMtype& destination, ZEMtype& container, const ZEMtype& key, bool forWrite, bool readOnly);
  bool checkType(const ZEMtype& cell, uint32_t tag);
  bool resetIterator(ZEMtype& cell);
  /// -1 after an error, 1 when the set has no more members, else 0.
  int nextMember(ZEMtype& destination, const ZEMtype& set, bool readOnly);

  // What ends a slice. Each lets go of the globals first. The method function returns what they give.

  /// After a function call that gave `status`: the method resumes at `position`.
  int afterCall(int status, uint32_t position);
  /// After a call from a function block, which has no place to resume at: a built-in that suspended the
  /// thread ends the method with an error, as does a call that failed. Gives -1 then, else 0.
  ORBEL_ALWAYS_INLINE int afterCallInFunction(int status, const char* function) {
    // A yield only ends the slice early, which the method that called the function does anyway.
    if (status == ZEM_BUILTIN_DONE || status == ZEM_BUILTIN_YIELDED) [[likely]]
      return 0;
    return failCallInFunction(status, function);
  }
  int callMethod(uint32_t position, const ZEMtype& method, const ZEMtype& arguments);
  /// The same with the arguments that a method function has gathered, which the called method takes over.
  int callMethod(uint32_t position, const ZEMtype& method, ZEMnativeArguments& arguments);
  int send(uint32_t position, bool awaitReply, const ZEMtype& method, const ZEMtype& arguments,
           const ZEMtype& destination, const ZEMtype& replyTo);
  int returnValue(const ZEMtype& result);
  int exitMethod();
  int fail() {
    callOut();
    return -1;
  }

  /// Lets go of the globals and raises what the slice has held back.
  void callOut() {
    noteLine();
    if (globalsLocked_ || pendingBadType_ != 0) callOutSlowly();
  }
  /// The same where the slice goes on: the line reaches the thread only if something is raised.
  ORBEL_ALWAYS_INLINE void release() {
    if (globalsLocked_ || pendingBadType_ != 0) [[unlikely]] {
      noteLine();
      callOutSlowly();
    }
  }

  ZEMthread* const thread;

 protected:
  struct Nested {};
  /// A slice within the slice `caller`, which has let go of the globals and noted its line: what the thread
  /// shows is what the caller had, so nothing need be read from it again.
  ORBEL_ALWAYS_INLINE ZEMnativeSlice(const ZEMnativeSlice& caller, Nested)
      : thread(caller.thread),
        globals_(caller.globals_),
        frame_(caller.frame_),
        heldArguments_(caller.heldArguments_),
        heldArgumentCount_(caller.heldArgumentCount_),
        instance_(nullptr),
        programCounter_(caller.programCounter_),
        threadLine_(caller.threadLine_),
        line_(caller.line_),
        file_(caller.file_),
        modified_(caller.modified_),
        stackFloor_(caller.stackFloor_ != 0 ? caller.stackFloor_ : ZEMfunctionStackFloor()),
        needsInstance_(false) {}

  uint32_t lineReached() const { return line_; }
  uintptr_t stackFloor() const { return stackFloor_; }

 private:
  ZEMtype& anyRegisterCell(uint32_t operandWord);
  int failCallInFunction(int status, const char* function);
  bool convertSlowly(ZEMtype& destination, uint32_t tag, const ZEMtype& source);
  void lockGlobalsSlowly();
  void callOutSlowly();
  void leaveSlowly();
  ZEMtype* writable(ZEMtype& cell, bool readOnly);
  void noteLine() { *threadLine_ = line_; }

  ZEMmoduleGlobals* const globals_;
  void* frame_;
  ZEMtype* heldArguments_;
  const uint32_t* heldArgumentCount_;
  void* instance_;
  uint32_t* programCounter_;
  uint32_t* threadLine_;
  uint32_t line_;
  const char** file_;
  bool* modified_;
  /// Below it, function blocks have taken the room of this kernel thread's stack; 0 until one is called.
  uintptr_t stackFloor_ = 0;
  uint32_t pendingBadType_ = 0;  ///< The kind of a subscripted non-container, plus one, or 0.
  ZEMtype readOnlyCopy_;
  bool needsInstance_;
  bool globalsLocked_ = false;
};

/// The slice of a function block, which runs inside the slice of the method or function that calls it, and
/// which the caller hands to it. A failure thrown through both is reported at the file and line that the
/// function had reached, not at those of its call: a slice that is left without finish() is left by a
/// failure.
class ZEMnativeFunctionSlice : public ZEMnativeSlice {
 public:
  /// `sourceFile`, the file of the function's code, lives as long as the module.
  ORBEL_ALWAYS_INLINE ZEMnativeFunctionSlice(const ZEMnativeSlice& caller, const char* sourceFile)
      : ZEMnativeSlice(caller, Nested{}), sourceFile_(sourceFile) {}
  ~ZEMnativeFunctionSlice() {
    if (!finished_) [[unlikely]]
      noteFailure();
  }
  ZEMnativeFunctionSlice(const ZEMnativeFunctionSlice&) = delete;
  ZEMnativeFunctionSlice& operator=(const ZEMnativeFunctionSlice&) = delete;

  /// Whether the function, which has reached `line`, may run: a function block calls the next as a C++
  /// call, so a recursion through them is bounded by the kernel thread's stack. One nested past that ends
  /// its thread as running out of memory does, at the function's line.
  ORBEL_ALWAYS_INLINE bool enter(uint32_t line) {
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stackFloor()) [[unlikely]]
      return failTooDeep(line);
    return true;
  }

  /// The function's code has returned `status`.
  int finish(int status) {
    finished_ = true;
    return status;
  }

 private:
  void noteFailure();
  bool failTooDeep(uint32_t line);

  const char* const sourceFile_;
  bool finished_ = false;
};

/// That a call by name, with arguments of given kinds, made from an object of a given class while the
/// methods stood at a given version, finds a given function at a given level. Proofs are made by
/// ZEMdirectRegion, never change and last as long as the process; equal ones are one record.
struct ZEMdirectProof {
  uint64_t version;
  const ZEMclass* objectClass;
  uint32_t level;
  uint32_t kinds;             ///< as ZEMdirectKinds gives them
  ZEMnativeMethod function;   ///< the resumable function of the alternative found
  ZEMinvocationData* method;  ///< the alternative found
  const ZEMtype* name;        ///< the name called, a constant of the calling module
};

/// One call of a direct function, which remembers the last proof that let it through.
struct ZEMdirectSite {
  std::atomic<const ZEMdirectProof*> proof{nullptr};
};

/// What stands for the kinds of the arguments of a call when no proof may take it.
inline constexpr uint32_t kZEMnoDirectKinds = UINT32_MAX;

/// The word of ZEMdirectKinds with the kind of one more argument, of which `index` came before it.
constexpr uint32_t ZEMdirectKindAdded(uint32_t kinds, uint32_t index, uint32_t tag) {
  return kinds + 1 + ((tag & 0x1F) << (3 + 5 * index));
}

/// Whether argument `index` has the kind `tag` in a word of ZEMdirectKinds.
constexpr bool ZEMdirectKindIs(uint32_t kinds, uint32_t index, uint32_t tag) {
  return ZEMdirectKindAdded(0, index, tag) - 1 == (kinds & (ZEMdirectKindAdded(0, index, 0x1F) - 1));
}

/// The count and the kinds of gathered arguments, in one word: what a signature tells apart.
ORBEL_ALWAYS_INLINE uint32_t ZEMdirectKinds(const ZEMnativeArguments& arguments) {
  if (!arguments.set().isNil()) return kZEMnoDirectKinds;
  uint32_t kinds = 0;
  for (uint32_t i = 0; i < arguments.count(); ++i)
    kinds = ZEMdirectKindAdded(kinds, i, arguments.values()[i].type);
  return kinds;
}

/// The run of a method that cannot suspend, and of the methods it calls, as plain C++ calls within one slice
/// of its thread. Each method that qualifies has a direct function beside its resumable one, taking the
/// region, the proof of the call that entered it (null for the first) and its arguments' cells.
///
/// A call among direct functions goes straight on only while a proof shows that the general path would
/// find the same alternative at the same level, the stack stays within its budget, and the turn and the
/// stop flag, asked every kCallsBetweenLooks calls, let the thread go on. Any other call unwinds the region:
/// each direct function on the way out turns into the frame that the general path would have at that call,
/// so that the thread goes on from there through the general path as if it had never left it.
///
/// The region keeps what the general path counts: an invocation and a slice for each method called, and a
/// slice for the caller that the call resumes. Ticks go to the method whose slice holds the region.
class ZEMdirectRegion {
 public:
  /// What a direct function gives.
  static constexpr int kFailed = -1;   ///< the thread has failed, as with ZEMnativeSlice::fail
  static constexpr int kExited = 0;    ///< the method ended without a return
  static constexpr int kReturned = 1;  ///< it returned `result`
  static constexpr int kUnwound = 2;   ///< its frame, and those it called, are the thread's again

  /// The calls between two looks at the turn's rule and the stop flag. The rule reads what other kernel
  /// threads write, which costs as much as a few calls, so a look stands for the work of several slices of
  /// the general path: a turn lasts a few times as long, and a stop is still seen within microseconds.
  static constexpr uint32_t kCallsBetweenLooks = 64;
  /// The looks after which a turn that weighs ticks gets the region's ticks, at the end of its slice.
  static constexpr uint32_t kLooksBetweenWeighings = 16;
  /// The stack that direct functions may take below the region: a few thousand of them.
  static constexpr uintptr_t kStackBytes = 256 * 1024;

  /// Within the first slice of a method that has a direct function, which must be at position 0.
  explicit ZEMdirectRegion(ZEMnativeSlice& slice);
  ~ZEMdirectRegion() { finish(); }
  ZEMdirectRegion(const ZEMdirectRegion&) = delete;
  ZEMdirectRegion& operator=(const ZEMdirectRegion&) = delete;

  /// The proof that a call at `site` may go straight to the direct function beside `function`, or null.
  ORBEL_ALWAYS_INLINE const ZEMdirectProof* enter(ZEMdirectSite& site, uint32_t kinds,
                                                  ZEMnativeMethod function, const ZEMtype& name) {
    if (--callsUntilLook_ == 0 && !look()) [[unlikely]]
      return nullptr;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (stopped_ || stackBase_ - here > kStackBytes) [[unlikely]]
      return nullptr;
    const ZEMdirectProof* proof = site.proof.load(std::memory_order_acquire);
    // A site keeps only proofs of its own function.
    if (proof == nullptr || proof->version != version_ || proof->objectClass != objectClass_ ||
        proof->kinds != kinds || proof->level != level_) [[unlikely]] {
      proof = prove(site, kinds, function, name);
      if (proof == nullptr) return nullptr;
    }
    tally(proof->method, 1, 1);
    return proof;
  }
  /// After a call that `enter` let through, from the method that `caller` entered, which resumes.
  ORBEL_ALWAYS_INLINE void resume(const ZEMdirectProof* caller) {
    tally(caller ? caller->method : first_, 0, 1);
  }

  /// RETURN of `value`: the result of the call, as the thread would hold it.
  ORBEL_ALWAYS_INLINE void answer(const ZEMtype& value) {
    if (orbel::kSelfContainedKinds.contains(value.type) && orbel::kSelfContainedKinds.contains(result.type))
        [[likely]] {
      result.value = value.value;
      result.type = value.type;
      return;
    }
    result.replace(ZEMtype(value));
  }

  /// Makes the frame of the method that `entry` entered, resuming at `position` with the arguments
  /// `arguments`, the thread's again, below those already given back. Gives the frame's storage, into which
  /// the function moves its own, or null when the method has none.
  void* suspend(const ZEMdirectProof* entry, uint32_t position, ZEMtype* const* arguments, uint32_t count);
  /// After suspend: the call that could not go straight on, made as the general path makes it.
  int callGenerally(const ZEMtype& method, ZEMnativeArguments& arguments);
  int callGenerally(const ZEMtype& method, const ZEMtype& arguments);
  /// Gives the thread the result, for a method that ended without a return.
  void keepResult();
  /// Adds what the region has counted to the statistics.
  void finish() {
    if (used_ != 0) flush();
  }

  ZEMnativeSlice& slice;
  ZEMtype result;  ///< the latest result of a called method, the register that code reads after a call

 private:
  struct Tally {
    ZEMinvocationData* method;
    uint32_t invocations;
    uint32_t slices;
  };
  static constexpr uint32_t kTallies = 4;

  ORBEL_ALWAYS_INLINE void tally(ZEMinvocationData* method, uint32_t invocations, uint32_t slices) {
    if (used_ != 0 && tallies_[0].method == method) [[likely]] {
      tallies_[0].invocations += invocations;
      tallies_[0].slices += slices;
      threadSlices_ += slices;
      return;
    }
    tallySlowly(method, invocations, slices);
  }
  void tallySlowly(ZEMinvocationData* method, uint32_t invocations, uint32_t slices);
  void flush();
  bool look();
  const ZEMdirectProof* prove(ZEMdirectSite& site, uint32_t kinds, ZEMnativeMethod function,
                              const ZEMtype& name);

  ZEMinvocationFrame* const firstFrame_;
  ZEMinvocationData* const first_;
  const ZEMclass* const objectClass_;
  const uint32_t level_;
  uint64_t version_;
  const uintptr_t stackBase_;  ///< where the stack stood at the region's start; it grows down
  uint32_t callsUntilLook_ = kCallsBetweenLooks;
  uint32_t looks_ = 0;
  bool stopped_;                                  ///< no call goes straight on any more
  uint32_t depth_ = 1;                            ///< direct functions running
  ZEMinvocationFrame* outermostGiven_ = nullptr;  ///< the outermost frame given back so far, else null
  uint32_t used_ = 0;
  uint64_t threadSlices_ = 0;
  Tally tallies_[kTallies];

  friend struct ZEMdirectCall;
};

/// The depth of direct functions that a call adds to its region for its length.
struct [[nodiscard]] ZEMdirectCall {
  explicit ZEMdirectCall(ZEMdirectRegion& region) : region(region) { ++region.depth_; }
  ~ZEMdirectCall() { --region.depth_; }
  ZEMdirectCall(const ZEMdirectCall&) = delete;
  ZEMdirectCall& operator=(const ZEMdirectCall&) = delete;
  ZEMdirectRegion& region;
};

/// STORE. Plain values are copied in place; anything else follows the assignment of values.
ORBEL_ALWAYS_INLINE bool ZEMnativeStore(ZEMnativeSlice& slice, ZEMtype& destination, const ZEMtype& source,
                                        bool readOnly) {
  if (orbel::kSelfContainedKinds.contains(destination.type) &&
      orbel::kSelfContainedKinds.contains(source.type)) [[likely]] {
    destination.value = source.value;
    destination.type = source.type;
    return true;
  }
  return slice.store(destination, source, readOnly);
}

/// STORE of a number that owns nothing.
ORBEL_ALWAYS_INLINE bool ZEMnativeStoreNumber(ZEMnativeSlice& slice, ZEMtype& destination,
                                              const ZEMtype& source, bool readOnly) {
  if (orbel::kSelfContainedKinds.contains(destination.type)) [[likely]] {
    destination.value = source.value;
    destination.type = source.type;
    return true;
  }
  return slice.store(destination, source, readOnly);
}

/// A binary operator into its own destination.
template <orbel::Operation operation>
inline bool ZEMnativeBinary(ZEMnativeSlice& slice, ZEMtype& destination, const ZEMtype& left,
                            const ZEMtype& right, bool readOnly) {
  return (orbel::kSelfContainedKinds.contains(destination.type) &&
          orbel::combineAlike<operation>(left, right, destination)) ||
         slice.binary(operation, destination, left, right, readOnly);
}

/// A compound assignment.
template <orbel::Operation operation>
inline bool ZEMnativeCompound(ZEMnativeSlice& slice, ZEMtype& destination, const ZEMtype& right,
                              bool readOnly) {
  return orbel::combineAlike<operation>(destination, right, destination) ||
         slice.compound(operation, destination, right, readOnly);
}

/// A comparison, whose destination becomes int32 0 or 1.
template <orbel::Relation relation>
inline void ZEMnativeCompare(ZEMtype& destination, const ZEMtype& left, const ZEMtype& right) {
  destination.replace(int32_t{orbel::compare<relation>(left, right)});
}

/// Integer arithmetic between two numbers of one kind, as the value operators do it: wrapping, and with
/// the lowest value divided by -1 giving itself. False for a zero divisor, which the caller reports.
template <orbel::Operation operation, class T>
inline bool ZEMnativeCalculate(T& destination, T left, T right) {
  if (orbel::divides(operation) && right == 0) return false;
  destination = orbel::calculate(operation, left, right);
  return true;
}

// The language's NOT, unary minus, AND and OR between values, for code written against this header: the
// truth tests give int32 0 or 1, and both operands are evaluated, as the language does.
inline ZEMtype operator!(const ZEMtype& value) { return ZEMtype(int32_t{!value.isTrue()}); }
inline ZEMtype operator-(const ZEMtype& value) { return orbel::negated(value); }
inline ZEMtype operator&&(const ZEMtype& left, const ZEMtype& right) {
  const bool first = left.isTrue();
  const bool second = right.isTrue();
  return ZEMtype(int32_t{first && second});
}
inline ZEMtype operator||(const ZEMtype& left, const ZEMtype& right) {
  const bool first = left.isTrue();
  const bool second = right.isTrue();
  return ZEMtype(int32_t{first || second});
}

inline ZEMtype ZEMfloatOfBits(uint32_t bits) { return ZEMtype(std::bit_cast<float>(bits)); }
inline ZEMtype ZEMdoubleOfBits(uint64_t bits) { return ZEMtype(std::bit_cast<double>(bits)); }

/// Whether a value of the first kind may be stored as the second; if not, raises "badType" in the thread.
bool ZEMokToAssignTypes(uint32_t valueTag, uint32_t declaredTag, ZEMthread* thread);

/// The process's ObjectCreator, nil until the runtime has made it.
const ZEMtype& ZEMgetObjectCreatorOID(const ZEMtype& userID);

/// A constant that the value encoding holds, as the compiler wrote it.
ZEMtype ZEMdecodeConstant(const char* bytes, uint32_t length);

/// The registration of one class: its variables, its bases by name and then its links.
void ZEMdescribeClass(ZEMclass* record, const ZEMinstanceVarDescr* variables);
void ZEMinheritFromClass(ZEMclass* record, const char* nameSpace, const char* className, uint32_t version,
                         bool unique);
void ZEMresolveLinkages(ZEMclass* record);
