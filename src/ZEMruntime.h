#pragma once

// The one header that the C++ modules written by qal2c include. It stays small, so that a module
// compiles quickly: values and their operators, what a module hands to the runtime, and one class
// through which a method's code does everything else that the interpreter does for an instruction.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

#include "bytecode/operands.h"
#include "types/operators/arithmetic.h"
#include "types/operators/comparison.h"
#include "types/operators/negation.h"
#include "types/values/ZEMtype.h"
#include "zem/objects/definition.h"

class ZEMthread;
class ZEMclass;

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

/// The zero of a kind whose values own nothing, as ZEMtype::ofType gives it, made in place.
inline ZEMtype ZEMnativeZero(uint32_t tag) {
  ZEMtype zero;
  zero.type = tag;
  return zero;
}

/// The arguments of one call, which a method function gathers where its code builds a set that only ever
/// carries the arguments of calls: so a call needs no set. Once the arguments no longer fit, or one is a
/// set, whose members it stands for, they go into a set after all, as the code would have built it.
///
/// Only the values that it holds are made, so that one that a slice never fills costs nothing to drop.
class ZEMnativeArguments {
 public:
  static constexpr uint32_t kHeld = 4;

  ZEMnativeArguments() {}
  ~ZEMnativeArguments() { dropValues(); }
  ZEMnativeArguments(const ZEMnativeArguments&) = delete;
  ZEMnativeArguments& operator=(const ZEMnativeArguments&) = delete;

  /// INIT_AS_TYPE of the set.
  void start() {
    dropValues();
    set_.releaseValue();
  }

  /// LOGICAL_OR_EQUALS into the set.
  bool add(ZEMnativeSlice& slice, const ZEMtype& argument) {
    const ZEMtype& value = argument.target();
    if (set_.isNil() && count_ < kHeld && !value.isSet()) [[likely]] {
      new (&values_[count_++]) ZEMtype(value);
      return true;
    }
    return addToSet(slice, value);
  }

  /// The arguments, once no set holds them.
  ZEMtype* values() { return values_; }
  uint32_t count() const { return count_; }
  /// The set that holds them, or nil.
  const ZEMtype& set() const { return set_; }

 private:
  bool addToSet(ZEMnativeSlice& slice, const ZEMtype& value);
  void dropValues() {
    for (uint32_t i = 0; i < count_; ++i) values_[i].~ZEMtype();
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
  bool convert(ZEMtype& destination, uint32_t tag, const ZEMtype& source) {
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
  int afterCallInFunction(int status, const char* function);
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

  ZEMthread* const thread;

 protected:
  uint32_t lineReached() const { return line_; }

 private:
  ZEMtype& anyRegisterCell(uint32_t operandWord);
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
  uint32_t pendingBadType_ = 0;  ///< The kind of a subscripted non-container, plus one, or 0.
  ZEMtype readOnlyCopy_;
  bool needsInstance_;
  bool globalsLocked_ = false;
};

/// The slice of a function block, which runs inside the slice of the method that calls it. A failure thrown
/// through both is reported at the file and line that the function had reached, not at those of its call.
class ZEMnativeFunctionSlice : public ZEMnativeSlice {
 public:
  /// `sourceFile`, the file of the function's code, lives as long as the module.
  ZEMnativeFunctionSlice(ZEMthread* thread, ZEMmoduleGlobals* globals, const char* sourceFile)
      : ZEMnativeSlice(thread, globals, false), sourceFile_(sourceFile) {}
  ~ZEMnativeFunctionSlice();
  ZEMnativeFunctionSlice(const ZEMnativeFunctionSlice&) = delete;
  ZEMnativeFunctionSlice& operator=(const ZEMnativeFunctionSlice&) = delete;

 private:
  const char* const sourceFile_;
};

/// STORE. Plain values are copied in place; anything else follows the assignment of values.
inline bool ZEMnativeStore(ZEMnativeSlice& slice, ZEMtype& destination, const ZEMtype& source,
                           bool readOnly) {
  if (orbel::kSelfContainedKinds.contains(destination.type) &&
      orbel::kSelfContainedKinds.contains(source.type)) [[likely]] {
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
