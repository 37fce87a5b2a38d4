// The operations of ZEMruntime.h, through which native modules do what the interpreter does.

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "ZEMruntime.h"
#include "types/encoding/ZEMencode.h"
#include "types/operators/negation.h"
#include "types/operators/type_conversion.h"
#include "types/values.h"
#include "utils/base/Immortal.h"
#include "zem/interpreter/operand_resolution.h"
#include "zem/interpreter/value_steps.h"
#include "zem/objects/BlockCache.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMclass.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/exceptions.h"

struct ZEMmoduleGlobals {
  std::mutex mutex;
};

/// A module stays loaded until the process ends, and so do its globals. They are kept here, where they stay
/// reachable even when the module itself no longer refers to them (a module without classes), and are never
/// destroyed, since detached workers may still run during exit.
ZEMmoduleGlobals* ZEMnewModuleGlobals() {
  static orbel::Immortal<std::mutex> listLock;
  static orbel::Immortal<std::deque<ZEMmoduleGlobals>> everyModule;
  const std::lock_guard hold(listLock.value);
  return &everyModule.value.emplace_back();
}

namespace {

void releaseFrameMemory(void* frame) { ::operator delete(frame); }

/// Frames of up to this many bytes are kept, in classes of 16 bytes, a value cell.
constexpr size_t kKeptFrameBytes = 1024;
constexpr size_t kFrameGrain = sizeof(ZEMtype);
using KeptFrameMemory = orbel::BlockCache<kKeptFrameBytes / kFrameGrain + 1, releaseFrameMemory>;

size_t frameClassOf(size_t size) { return (size + kFrameGrain - 1) / kFrameGrain; }

}  // namespace

void* ZEMtakeFrameMemory(size_t size) {
  if (void* kept = KeptFrameMemory::take(frameClassOf(size))) return kept;
  return ::operator new(frameClassOf(size) * kFrameGrain);
}

void ZEMkeepFrameMemory(void* frame, size_t size) {
  if (!KeptFrameMemory::keep(frameClassOf(size), frame)) ::operator delete(frame);
}

uintptr_t ZEMfunctionStackFloor() {
  static thread_local const uintptr_t floor = [] {
    // What the deepest function block may call: a built-in, such as the encoding of a message nested as
    // deep as it allows, or the report of the failure.
    constexpr size_t kReserve = 512 * 1024;
    pthread_attr_t attributes;
    void* lowest = nullptr;
    size_t size = 0;
    const bool known = pthread_getattr_np(pthread_self(), &attributes) == 0;
    if (known) {
      if (pthread_attr_getstack(&attributes, &lowest, &size) != 0) size = 0;
      pthread_attr_destroy(&attributes);
    }
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Of a stack whose size is not known, function blocks take no more than the reserve below the first.
    if (size == 0) return here - std::min<uintptr_t>(here, 2 * kReserve);
    return reinterpret_cast<uintptr_t>(lowest) + std::min(kReserve, size / 2);
  }();
  return floor;
}

bool ZEMnativeFunctionSlice::failTooDeep(uint32_t line) {
  this->line(line);
  constexpr const char* kReport = "function blocks nested too deep for the stack";
  std::fprintf(stderr, "native module: %s\n", kReport);
  if (orbel::languageCodeRuns) throw orbel::ThreadFailure("noMemory", kReport);
  return false;
}

ZEMnativeSlice::ZEMnativeSlice(ZEMthread* thread, ZEMmoduleGlobals* globals, bool needsInstance)
    : thread(thread),
      globals_(globals),
      frame_(thread->callStack->threadStack),
      heldArguments_(thread->callStack->heldArguments()),
      heldArgumentCount_(thread->callStack->heldArgumentCount()),
      instance_(needsInstance ? thread->getInstanceData() : nullptr),
      programCounter_(&thread->callStack->programCounter),
      threadLine_(&thread->sourceLine),
      line_(thread->sourceLine),
      file_(&thread->sourceFile),
      modified_(&thread->objectModifiedFlag),
      needsInstance_(needsInstance) {}

ZEMtype& ZEMnativeSlice::anyRegisterCell(uint32_t operandWord) {
  const orbel::Operand operand{operandWord};
  // An argument is the register that methods name most.
  if (operand.registerName() == orbel::Register::Argument)
    return thread->callStack->argument(operand.index());
  if (operand.registerName() == orbel::Register::ReplyResult) return thread->getReplyResult();
  if (ZEMtype* cell = orbel::writableRegister(*thread, operand)) return *cell;
  orbel::reportBadOperand(operandWord);
  readOnlyCopy_ = orbel::exists(operand.registerName()) ? orbel::registerValue(*thread, operand) : ZEMtype();
  return readOnlyCopy_;
}

const ZEMtype& ZEMnativeSlice::registerValue(uint32_t operandWord) {
  const orbel::Operand operand{operandWord};
  if (orbel::exists(operand.registerName())) return orbel::registerValue(*thread, operand);
  orbel::reportBadOperand(operandWord);
  return sharedNilValue;
}

void ZEMnativeSlice::lockGlobalsSlowly() {
  globals_->mutex.lock();
  globalsLocked_ = true;
}

void ZEMnativeSlice::callOutSlowly() {
  if (globalsLocked_) {
    globalsLocked_ = false;
    globals_->mutex.unlock();
  }
  if (pendingBadType_ != 0) {
    const uint32_t tag = pendingBadType_ - 1;
    pendingBadType_ = 0;
    raiseException(thread, 2, ZEMarray::of({"badType", tag}));
  }
}

void ZEMnativeFunctionSlice::noteFailure() { orbel::noteFailedFunctionLine(sourceFile_, lineReached()); }

void ZEMnativeSlice::leaveSlowly() {
  if (std::uncaught_exceptions() == 0) return callOutSlowly();
  pendingBadType_ = 0;
  if (std::exchange(globalsLocked_, false)) globals_->mutex.unlock();
}

ZEMtype* ZEMnativeSlice::writable(ZEMtype& cell, bool readOnly) {
  noteLine();
  if (!cell.isPointer()) return &cell;
  if (!readOnly && cell.value.pointer != &sharedNilValue) return &cell.target();
  std::fputs("native module: store through a read-only element reference\n", stderr);
  return nullptr;
}

bool ZEMnativeSlice::store(ZEMtype& destination, const ZEMtype& source, bool readOnly) {
  ZEMtype* target = writable(destination, readOnly);
  if (target != nullptr) *target = source;
  return target != nullptr;
}

bool ZEMnativeSlice::binary(orbel::Operation operation, ZEMtype& destination, const ZEMtype& left,
                            const ZEMtype& right, bool readOnly) {
  ZEMtype* target = writable(destination, readOnly);
  return target != nullptr && orbel::combineToCell(operation, *target, left, right.target());
}

bool ZEMnativeSlice::compound(orbel::Operation operation, ZEMtype& destination, const ZEMtype& right,
                              bool readOnly) {
  ZEMtype* target = writable(destination, readOnly);
  return target != nullptr && orbel::combineChecked(operation, *target, right.target());
}

bool ZEMnativeSlice::convertSlowly(ZEMtype& destination, uint32_t tag, const ZEMtype& source) {
  destination.initializeAsType(static_cast<int32_t>(tag));
  return ZEMnativeCompound<orbel::Operation::Add>(*this, destination, source, false);
}

void ZEMnativeSlice::negate(ZEMtype& destination, const ZEMtype& source) {
  noteLine();
  destination.replace(orbel::negated(source, destination.type));
}

bool ZEMnativeSlice::subscript(ZEMtype& destination, ZEMtype& container, const ZEMtype& key, bool forWrite,
                               bool readOnly) {
  noteLine();
  ZEMtype* whole = forWrite ? writable(container, readOnly) : &container.target();
  if (whole == nullptr) return false;
  if (orbel::pointToElement(destination, *whole, key.target(), forWrite)) return true;
  // Locals may point into the globals, so while those are held the exception has to wait.
  pendingBadType_ = whole->type + 1;
  if (!globalsLocked_) callOut();
  return true;
}

bool ZEMnativeSlice::checkType(const ZEMtype& cell, uint32_t tag) {
  noteLine();
  const uint32_t actual = cell.target().type;
  if (typeConversionRule(actual, tag) & kConversionAssignable) return true;
  callOut();
  return ZEMokToAssignTypes(actual, tag, thread);
}

bool ZEMnativeSlice::resetIterator(ZEMtype& cell) {
  noteLine();
  return orbel::rewindMembers(cell.target());
}

int ZEMnativeSlice::nextMember(ZEMtype& destination, const ZEMtype& set, bool readOnly) {
  int32_t exhausted = 0;
  if (!store(destination, nextSetMember(&exhausted, set.target()), readOnly)) return -1;
  return exhausted ? 1 : 0;
}

int ZEMnativeSlice::afterCall(int status, uint32_t position) {
  *programCounter_ = position;
  return status;
}

int ZEMnativeSlice::failCallInFunction(int status, const char* function) {
  if (status == ZEM_BUILTIN_SUSPENDED)
    std::fprintf(stderr, "native module: %s suspended the thread inside a function block\n", function);
  callOut();
  return -1;
}

int ZEMnativeSlice::callMethod(uint32_t position, const ZEMtype& method, const ZEMtype& arguments) {
  const ZEMtype name = method.target();
  const ZEMtype set = arguments.target();
  callOut();
  *programCounter_ = position;
  orbel::callMethodAndYield(*thread, name, set);
  return 0;
}

// A call hands the arguments it gathered to the new frame, which must have room for all of them.
static_assert(ZEMnativeArguments::kHeld <= ZEMinvocationFrame::kHeldArguments);

int ZEMnativeSlice::callMethod(uint32_t position, const ZEMtype& method, ZEMnativeArguments& arguments) {
  if (!arguments.set().isNil()) return callMethod(position, method, arguments.set());
  // A global's value may change as soon as the lock is let go of.
  const std::optional<ZEMtype> copy = globalsLocked_ ? std::optional<ZEMtype>(method.target()) : std::nullopt;
  callOut();
  *programCounter_ = position;
  orbel::callMethodAndYield(*thread, copy ? *copy : method.target(), {arguments.values(), arguments.count()});
  return 0;
}

bool ZEMnativeArguments::addToSet(ZEMnativeSlice& slice, const ZEMtype& value) {
  if (set_.isNil()) {
    set_.initializeAsType(ZEM_SET);
    for (uint32_t i = 0; i < count_; ++i) set_.asSet().edit().add(std::move(values_[i]));
    dropValues();
  }
  return ZEMnativeCompound<orbel::Operation::Or>(slice, set_, value, false);
}

int ZEMnativeSlice::send(uint32_t position, bool awaitReply, const ZEMtype& method, const ZEMtype& arguments,
                         const ZEMtype& destination, const ZEMtype& replyTo) {
  const ZEMtype name = method.target();
  const ZEMtype set = arguments.target();
  const ZEMtype to = destination.target();
  const ZEMtype from = replyTo.target();
  callOut();
  *programCounter_ = position;
  orbel::sendAndWait(*thread, awaitReply, name, set, to, from);
  return 0;
}

int ZEMnativeSlice::returnValue(const ZEMtype& result) {
  const ZEMtype copy = result;  // the frame is about to go
  callOut();
  returnReply(thread, copy);
  return 0;
}

int ZEMnativeSlice::exitMethod() {
  callOut();
  returnFromFrame(thread);
  return 0;
}

ZEMtype ZEMdecodeConstant(const char* bytes, uint32_t length) {
  const std::unique_ptr<ZEMtype> value =
      orbel::decodeFromString(ZEMstring(std::string_view(bytes, length), ZEMstringKind::Binary));
  return value ? *value : ZEMtype();
}

void ZEMdescribeClass(ZEMclass* record, const ZEMinstanceVarDescr* variables) {
  if (record != nullptr) record->setStorageDescription(variables);
}

void ZEMinheritFromClass(ZEMclass* record, const char* nameSpace, const char* className, uint32_t version,
                         bool unique) {
  if (record != nullptr)
    record->inheritFromClass(ZEMstring(nameSpace), ZEMstring(className), version, unique);
}

void ZEMresolveLinkages(ZEMclass* record) {
  if (record != nullptr) record->resolveLinkages();
}
