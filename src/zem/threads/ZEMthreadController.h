#pragma once

class ZEMthread;

/// How a thread's code gets onto a processor. The thread's RunState decides when; the controller, which the
/// thread owns, only carries that out.
class ZEMthreadController {
 public:
  explicit ZEMthreadController(ZEMthread* controlled) : thread(controlled) {}
  ZEMthreadController(const ZEMthreadController&) = delete;
  ZEMthreadController& operator=(const ZEMthreadController&) = delete;
  virtual ~ZEMthreadController() = default;

  /// The thread has something to do.
  virtual void resume() = 0;

  /// The thread's code has asked to wait.
  virtual void suspend() {}

  /// The thread has ended while it has an owner, who will finish it.
  virtual void terminate() {}

  virtual void yield() {}
  virtual void runSlice() {}
  virtual const char* description() const = 0;

 protected:
  ZEMthread* const thread;
};
