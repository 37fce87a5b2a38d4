#include "zem/threads/exceptions.h"

#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "decimal/workspace.h"
#include "types/operators/type_conversion.h"
#include "zem/objects/status.h"
#include "zem/threads/MemoryReserve.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/delivery.h"
#include "zem/threads/lifecycle.h"
#include "zem/threads/thread_names.h"
#include "zem/threads/tracing.h"

namespace {

void reportException(ZEMthread* thread, const ZEMarray& exception) {
  std::cerr.flush();
  ORBEL_LOG(appErr, kLogError, "EXCEPTION ", orbel::PositionOf{thread, "at "}, orbel::Shown{exception});
  if (ZEMdebugging(ZEM_DEBUG_LOG3) && thread->callStack) dumpThread(thread, std::cerr);
}

int32_t raiseElements(ZEMthread* thread, std::initializer_list<ZEMtype> exception) {
  return raiseException(thread, static_cast<uint32_t>(exception.size()), ZEMarray::of(exception));
}

/// Whether the thread was invoked as an exception handler. An exception of its own would go to the same
/// object, and start a handler that may fail in the same way, without end.
bool handlesException(const ZEMthread& thread) {
  const ZEMinvocationFrame* first = thread.callStack;
  while (first->callerFrame) first = first->callerFrame;
  return first->thisMethod.isString() &&
         first->thisMethod.asString() == orbel::threadNames().handleException.text;
}

/// Lets go of what the thread's frames hold: the called frames go, and the first frame gives way to one of
/// the same method, object and name without arguments. The thread's code never runs again, and only the
/// first frame's object and name are still asked for.
void releaseFrames(ZEMthread& thread) {
  if (!thread.callStack) return;
  while (thread.inCalledMethod()) thread.popFrame();
  ZEMinvocationFrame& first = *thread.callStack;
  ZEMtype target = first.thisObject;
  ZEMtype name = first.thisMethod;
  ZEMinvocationData* const method = first.method;
  const uint32_t level = first.level;
  thread.popFrame();
  // The new frame takes the memory of the old one, and the chunk that the called frames left goes back.
  thread.callStack = thread.makeFrame(std::move(target), method, level, ZEMstring(), 0, ZEMarray());
  thread.callStack->thisMethod.replace(std::move(name));
  thread.trimFrames();
}

}  // namespace

orbel::Raising::Raising(ZEMthread& thread) : thread_(thread) { thread_.raisingException = true; }

orbel::Raising::~Raising() { thread_.raisingException = false; }

int32_t raiseException(ZEMthread* thread, uint32_t argc, const ZEMarray& exception) {
  if (!thread || thread->raisingException) return ZEM_UNDELIVERABLE;
  const orbel::NoCancellation noCancellation;
  if (ZEMdebugging(ZEM_DEBUG_EXCEPTIONS)) reportException(thread, exception);
  if (!thread->callStack) return ZEM_UNDELIVERABLE;
  if (handlesException(*thread)) {
    ORBEL_LOG(appErr, kLogError, "EXCEPTION in handleException, not raised again ",
              orbel::PositionOf{thread, "at "}, orbel::Shown{exception});
    return ZEM_UNDELIVERABLE;
  }

  const orbel::MethodName& handler = orbel::threadNames().handleException;
  const orbel::Raising raising(*thread);
  return deliverInvocation(thread, handler.text, handler.hash, argc, exception, thread->getThisObject(),
                           nullptr);
}

namespace {

/// The place kept by noteFailedFunctionLine for the failure that this kernel thread is unwinding, if any.
struct FailedFunction {
  const char* file;
  uint32_t line;
};
thread_local std::optional<FailedFunction> failedFunction;

}  // namespace

void orbel::noteFailedFunctionLine(const char* file, uint32_t line) {
  if (!failedFunction) failedFunction = FailedFunction{file, line};
}

int32_t orbel::failLanguageCode(ZEMthread* thread, const ThreadFailure& failure) {
  if (const std::optional<FailedFunction> place = std::exchange(failedFunction, std::nullopt)) {
    if (place->file) thread->sourceFile = place->file;
    thread->sourceLine = place->line;
  }
  // The report of a bad pair is logged where it is met; running out of memory is logged here.
  const bool outOfMemory = *failure.report() == '\0';
  if (outOfMemory) {
    // Nothing below may need the memory that the failure has used up: first give back what was kept for
    // it, and what the thread holds itself, which it would hold while it raises, answers and ends.
    releaseMemoryReserve();
    // What the decimal arithmetic had borrowed when it was cut short stays lent, and large, unless freed.
    dec_release_after_failure();
    releaseFrames(*thread);
  }
  try {
    if (outOfMemory) {
      ORBEL_LOG(appErr, kLogError, "out of memory: the thread ends ", orbel::PositionOf{thread, "at "});
    }
    raiseElements(thread, {failure.exceptionName()});
  } catch (const std::bad_alloc&) {
    // Memory is still held elsewhere: the thread ends unreported rather than take the process along.
  } catch (const std::length_error&) {
  }
  return kThreadFailed;
}

int32_t raiseThreadException(ZEMthread* thread, const char* name, const ZEMstring& method) {
  return raiseElements(thread, {name, method});
}

int32_t ZEMthread::generateException(const char* name) { return raiseElements(this, {name}); }

bool ZEMokToAssignTypes(uint32_t valueTag, uint32_t declaredTag, ZEMthread* thread) {
  if (typeConversionRule(valueTag, declaredTag) & kConversionAssignable) return true;
  raiseElements(thread, {"badType", valueTag, declaredTag});
  return false;
}

ORBEL_NOINLINE void abortPoint() { ORBEL_LOG(appErr, kLogInfo, "abort point"); }
