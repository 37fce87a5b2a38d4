#include "zem/threads/ZEMioEvent.h"

#include <memory>

#include "zem/threads/NoCancellation.h"
#include "zem/threads/ZEMselectTable.h"
#include "zem/threads/tracing.h"

namespace {

void terminateWaiter(const ZEMioEvent& event) {
  if (ZEMthread* thread = event.waiter()) thread->terminateThread();
}

}  // namespace

ZEMioEvent::ZEMioEvent(uint32_t ownerCode, ZEMioMode ioMode, uint64_t descriptorNumber, Handler eventHandler,
                       ZEMthread* thread, ZEMioDescriptor* source)
    : ZEMevent(Type::IO, descriptorNumber, eventHandler, thread, source), owner(ownerCode), mode(ioMode) {
  registerSelectEvent(this);
}

ZEMioEvent::~ZEMioEvent() { ZEMselectTable::instance().withdraw(this); }

void registerSelectEvent(ZEMioEvent* event) { ZEMselectTable::instance().add(event); }

void unregisterSelectEvent(ZEMioEvent* event) {
  ZEMselectTable::instance().withdraw(event);
  terminateWaiter(*event);
}

int32_t ZEMremoveSelectEvent(uint64_t descriptorNumber, ZEMioMode mode) {
  const orbel::NoCancellation noCancellation;
  ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "ZEMremoveSelectEvent handle=", descriptorNumber, " mode=", mode);
  const std::unique_ptr<ZEMioEvent> event(ZEMselectTable::instance().withdrawOldest(descriptorNumber, mode));
  if (!event) {
    ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "ZEMremoveSelectEvent event handle=", descriptorNumber, " not found");
    return 0;
  }
  terminateWaiter(*event);
  return 1;
}
