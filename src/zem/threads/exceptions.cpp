#include "zem/threads/exceptions.h"

#include <iostream>

#include "types/operators/type_conversion.h"
#include "zem/objects/status.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/delivery.h"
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

}  // namespace

int32_t raiseException(ZEMthread* thread, uint32_t argc, const ZEMarray& exception) {
  if (!thread || thread->raisingException) return ZEM_UNDELIVERABLE;
  const orbel::NoCancellation noCancellation;
  if (ZEMdebugging(ZEM_DEBUG_EXCEPTIONS)) reportException(thread, exception);
  if (!thread->callStack) return ZEM_UNDELIVERABLE;

  const orbel::MethodName& handler = orbel::threadNames().handleException;
  thread->raisingException = true;
  const int32_t status = deliverInvocation(thread, handler.text, handler.hash, argc, exception,
                                           thread->getThisObject(), nullptr);
  thread->raisingException = false;
  return status;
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
