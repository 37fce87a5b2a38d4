#include "zem/threads/ZEMevent.h"

#include "zem/threads/ZEMthread.h"
#include "zem/threads/lifecycle.h"

ZEMevent::ZEMevent(uint64_t dueTime, Handler eventHandler, void* handlerArgument)
    : when(dueTime), handler(eventHandler), argument(handlerArgument) {}

ZEMevent::ZEMevent(uint64_t dueTime, ZEMthread& sleeper)
    : ZEMevent(Type::Time, dueTime, resumeWaitingThread, &sleeper, nullptr) {}

ZEMevent::ZEMevent(Type eventType, uint64_t timeOrNumber, Handler eventHandler, ZEMthread* thread,
                   ZEMioDescriptor* source)
    : when(timeOrNumber),
      handler(eventHandler),
      argument(thread),
      descriptor(source),
      type(eventType),
      waiter_(thread),
      ticket_(thread ? thread->runState.expectWakeUp() : 0) {}

bool ZEMevent::deliver() {
  delivered = true;
  return handler(this, argument);
}

ZEMthread* ZEMevent::waiter() const { return waiter_.get(); }

void ZEMevent::resumeWaiter() const {
  if (waiter_) orbel::carryOut(waiter(), waiter_->runState.wakeFrom(ticket_));
}

bool resumeWaitingThread(ZEMevent* event, void* /*argument*/) {
  event->resumeWaiter();
  return false;
}
