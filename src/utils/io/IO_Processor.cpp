// Construction, and the life of the two threads.

#include "utils/io/IO_Processor.h"

#include <fcntl.h>
#include <sched.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "utils/base/handled_signals.h"

namespace {

constexpr size_t kMaxOwnerName = 23;
constexpr size_t kThreadNameSize = 16;
constexpr std::chrono::milliseconds kInterruptInterval{1};

/// SIGIO only breaks a blocking call: the handler is empty, and the call is not restarted.
void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  sigaction(SIGIO, &action, nullptr);
}

/// Creates a thread that leaves the handled signals to the main thread, and gives pthread_create's result.
int createThread(pthread_t& handle, void* (*body)(void*), void* argument) {
  const ZEMhandledSignalsBlocked leftToMainThread;
  return pthread_create(&handle, nullptr, body, argument);
}

void nameThisThread(char role, int descriptor, const std::string& owner) {
  const std::string name = role + std::to_string(descriptor) + ':' + (owner.empty() ? "io" : owner);
  pthread_setname_np(pthread_self(), name.substr(0, kThreadNameSize - 1).c_str());
}

/// Clears a mode bit however its thread ends, cancellation included.
struct ClearOnExit {
  ~ClearOnExit() { modes &= ~bit; }

  std::atomic<unsigned>& modes;
  unsigned bit;
};

}  // namespace

IO_Processor::IO_Processor(SharedMemoryVariableNode* owner, CircularBufferManager& ring,
                           SlotFunction processRecord, int descriptor, unsigned startBits, void* context,
                           unsigned receiveFlags, SlotFunction receive, LoopFunction readLoop,
                           LoopFunction processLoop)
    : ring_(ring),
      statistics_(owner),
      lock_("io_lock", owner),
      wakeup_(lock_, "io_cond", owner),
      processRecord_(processRecord),
      receive_(receive),
      context_(context),
      ownerName_(owner != nullptr ? owner->variableName().substr(0, kMaxOwnerName) : ""),
      descriptor_(descriptor),
      descriptorFlags_(descriptor >= 0 ? fcntl(descriptor, F_GETFL) : 0),
      receiveFlags_(receiveFlags),
      reader_{this, kReader, readLoop, kReaderInterruptAt},
      processor_{this, kProcessor, processLoop, kProcessorInterruptAt},
      tickets_(ring.slotCount()) {
  waitUntilStarted(startThreads(startBits));
}

void* IO_Processor::runThread(void* argument) {
  Thread& thread = *static_cast<Thread*>(argument);
  IO_Processor& self = *thread.owner;
  const ClearOnExit running{self.activeModes_, thread.bit};
  nameThisThread(thread.bit == kReader ? 'r' : 'p', self.descriptor_, self.ownerName_);
  thread.started = true;
  thread.body(&self);
  return nullptr;
}

bool IO_Processor::start(Thread& thread) {
  if (thread.bit == kReader) {
    installInterruptHandler();
    if (thread.handle) {
      std::fprintf(stderr, "Thread %s was already started!\n",
                   ownerName_.empty() ? "[notNamed]" : ownerName_.c_str());
    }
  }
  join(thread);
  thread.stopRequests = 0;
  activeModes_ |= thread.bit;
  pthread_t handle;
  const int error = createThread(handle, runThread, &thread);
  if (error != 0) {
    std::fprintf(stderr, "pthread_create errno=%d\n", error);
    activeModes_ &= ~thread.bit;
    return false;
  }
  thread.handle = handle;
  return true;
}

unsigned IO_Processor::startThreads(unsigned bits) {
  if (bits & kDirect) {
    activeModes_ |= kDirect;
  } else {
    activeModes_ &= ~kDirect;
  }
  unsigned started = 0;
  for (Thread* thread : {&reader_, &processor_}) {
    if ((bits & thread->bit & ~activeModes_) && start(*thread)) started |= thread->bit;
  }
  return started;
}

unsigned IO_Processor::waitUntilStarted(unsigned bits) const {
  for (const Thread* thread : {&reader_, &processor_}) {
    while ((bits & thread->bit) && thread->handle && !thread->started) sched_yield();
  }
  return activeModes_ & bits;
}

void IO_Processor::interrupt(const Thread& thread, bool cancel) const {
  if (!(activeModes_ & thread.bit) || !thread.handle || pthread_equal(*thread.handle, pthread_self())) return;
  installInterruptHandler();
  pthread_kill(*thread.handle, SIGIO);
  if (cancel) pthread_cancel(*thread.handle);
}

unsigned IO_Processor::interruptThreads(unsigned bits, bool cancel) {
  const unsigned active = activeModes_ & bits;
  for (const Thread* thread : {&reader_, &processor_}) {
    if (bits & thread->bit) interrupt(*thread, cancel);
  }
  return active;
}

unsigned IO_Processor::stopThreads(unsigned bits) {
  const unsigned active = activeModes_ & bits;
  for (Thread* thread : {&reader_, &processor_}) {
    if (!(bits & thread->bit)) continue;
    ++thread->stopRequests;
    if (active & thread->bit & kProcessor) wakeProcessor(false);
    if (thread->interruptWanted()) interrupt(*thread, false);
  }
  return active;
}

void IO_Processor::join(Thread& thread) {
  if (!thread.handle) return;
  // A signal that arrives just before the blocking call is lost, so it is repeated.
  while (thread.interruptWanted() && (activeModes_ & thread.bit)) {
    std::this_thread::sleep_for(kInterruptInterval);
    interrupt(thread, false);
  }
  pthread_join(*thread.handle, nullptr);
  thread.handle.reset();
  thread.started = false;
}

int IO_Processor::waitForThreadExit(unsigned bits) {
  for (Thread* thread : {&reader_, &processor_}) {
    if (bits & thread->bit) join(*thread);
  }
  return 0;
}

void IO_Processor::continueWithoutThreads() {
  activeModes_ = kDirect;
  reader_.handle.reset();
  processor_.handle.reset();
  wakeup_.forgetWaiters();
}
