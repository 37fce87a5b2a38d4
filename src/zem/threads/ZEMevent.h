#pragma once

#include <cstdint>

#include "zem/objects/Ref.h"

class ZEMioDescriptor;
class ZEMthread;

/// Something that the main loop delivers once: a due time or, as a ZEMioEvent, a ready descriptor.
///
/// An event made for a thread holds a reference on it and stands for its next suspension. So the thread
/// makes the event first and calls suspendThread afterwards, in the same slice; it does not matter if the
/// event is delivered in between.
class ZEMevent {
 public:
  enum class Type : uint32_t { Time = 0, IO = 1 };

  /// Runs on the kernel thread that delivers the event, with no lock held. The result matters for I/O only.
  using Handler = bool (*)(ZEMevent* event, void* argument);

  /// A time event, due at `dueTime` seconds since the epoch.
  ZEMevent(uint64_t dueTime, Handler eventHandler, void* handlerArgument = nullptr);

  /// A time event that resumes `sleeper`.
  ZEMevent(uint64_t dueTime, ZEMthread& sleeper);

  ZEMevent(const ZEMevent&) = delete;
  ZEMevent& operator=(const ZEMevent&) = delete;
  virtual ~ZEMevent() = default;

  /// Marks the event delivered, and gives the result of its handler.
  bool deliver();

  /// Resumes the event's thread, unless something else has ended that wait.
  void resumeWaiter() const;

  /// The thread for which the event was made, or null.
  ZEMthread* waiter() const;

  const uint64_t when;  ///< the due time, or the descriptor number
  const Handler handler;
  void* const argument;
  ZEMioDescriptor* const descriptor = nullptr;  ///< not owned
  const Type type = Type::Time;
  bool delivered = false;

 protected:
  ZEMevent(Type eventType, uint64_t timeOrNumber, Handler eventHandler, ZEMthread* thread,
           ZEMioDescriptor* source);

 private:
  const orbel::Ref<ZEMthread> waiter_;
  const uint32_t ticket_ = 0;
};

/// The handler for an event made for a thread: calls resumeWaiter, and lets the event be destroyed.
bool resumeWaitingThread(ZEMevent* event, void* argument);
