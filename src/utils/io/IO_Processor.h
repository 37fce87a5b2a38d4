#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/base/CircularBufferManager.h"
#include "utils/base/SharedMemoryVariable.h"
#include "utils/time/CircularWait.h"
#include "utils/time/TimedMutex.h"

struct IO_ProcessorStatistics : SharedMemoryVariableNode {
  explicit IO_ProcessorStatistics(VariableParent parent) : SharedMemoryVariableNode(parent, "io_stats") {}

  SMV_StandaloneNumeric<uint64_t> bytesRead{this, "bytesRead"};
  SMV_StandaloneNumeric<uint64_t> bytesProcessed{this, "bytesProcessed"};
  SMV_StandaloneNumeric<uint32_t> packetsRead{this, "packetsRead"};
  SMV_StandaloneNumeric<uint32_t> packetsProcessed{this, "packetsProcessed"};
  SMV_StandaloneNumeric<uint32_t> productiveReadSpins{this, "productiveReadSpins"};

  /// Settings that an operator may change: a socket's receive timeout in seconds (0: none), and how
  /// many non-blocking receives precede a blocking one.
  SMV_StandaloneNumeric<uint32_t> maxReadTimeout{this, "maxReadTimeout"};
  SMV_StandaloneNumeric<uint32_t> readsBeforeBlock{this, "readsBeforeBlock"};
};

/// What starts a slot when the receive flags ask for the source address or the time.
struct SlotPrefix {
  uint16_t prefixLength;   ///< Big-endian.
  uint16_t addressLength;  ///< Big-endian.
  char unused[12];
  int64_t seconds;
  int64_t nanoseconds;
  char address[32];
};
static_assert(sizeof(SlotPrefix) == 64);

/// Moves records through a ring to one callback. They come from its own reader thread, which receives
/// from a descriptor, or from any code that fills a slot and submits it. The processor thread hands them
/// over in ring order; in direct mode the submitter does so itself.
///
/// Any thread may submit. Only the owner starts, stops and joins the threads, and it joins them before
/// it destroys the processor.
class IO_Processor {
 public:
  /// Bits that name threads and modes.
  static constexpr unsigned kReader = 0x1;
  static constexpr unsigned kProcessor = 0x2;
  static constexpr unsigned kDirect = 0x4;

  /// Receive flags. Either of the first two puts a SlotPrefix before every record.
  static constexpr unsigned kKeepSource = 0x02;
  static constexpr unsigned kKeepTime = 0x04;
  static constexpr unsigned kNotSocket = 0x80;

  /// Results of a receive function other than a length.
  static constexpr int kReceiveFailed = -1;
  static constexpr int kReceiveEnded = -2;

  using SlotFunction = int (*)(AllocationRecord* slot, IO_Processor* processor);
  using LoopFunction = int (*)(IO_Processor* processor);

  /// `processRecord` returns 0 to have the slot released, or else releases it later itself. The ring and
  /// the descriptor (or -1) stay the caller's. Returns once the threads in `startBits` run.
  IO_Processor(SharedMemoryVariableNode* owner, CircularBufferManager& ring, SlotFunction processRecord,
               int descriptor, unsigned startBits, void* context = nullptr, unsigned receiveFlags = 0,
               SlotFunction receive = recvConsume, LoopFunction readLoop = doConsumeLoop,
               LoopFunction processLoop = doProcessLoop);
  IO_Processor(const IO_Processor&) = delete;
  IO_Processor& operator=(const IO_Processor&) = delete;
  virtual ~IO_Processor() = default;

  /// Switches direct mode to match the bits and starts the threads that do not run. Returns those started.
  unsigned startThreads(unsigned bits);

  /// These three return the active modes among the bits.
  unsigned waitUntilStarted(unsigned bits) const;
  unsigned interruptThreads(unsigned bits, bool cancel);

  /// The reader ends after its current receive, which a second request interrupts. The processor ends
  /// when all that was submitted is processed, or at once on a third request.
  unsigned stopThreads(unsigned bits);

  /// Joins the threads. Returns 0.
  int waitForThreadExit(unsigned bits);

  /// Hands over a slot of the ring. Returns the callback's result in direct mode, else 1. A record of
  /// any length, 0 included, is an ordinary record.
  int submit(AllocationRecord* slot);

  /// Hands over a slot as the last record: the processor thread ends once it has processed it. This is
  /// for the one that shuts the processor down (and the reader at the end of its input), so that no
  /// record a producer hands in can end the thread. Returns as submit does.
  int submitLast(AllocationRecord* slot);

  /// These three return the records pending. A lock that the caller holds is released.
  uint64_t wakeProcessor(bool lockHeld);
  uint64_t waitForWork(bool lockHeld) { return waitForWorkUntil(nullptr, lockHeld); }
  uint64_t waitForWorkUntil(const timespec* deadline, bool lockHeld);

  /// Waits until the processor thread, if it runs, has handled everything submitted so far.
  void drain() const;

  /// For a forked child, which has none of the threads: goes on in direct mode.
  void continueWithoutThreads();

  /// The default receive function and thread bodies.
  static int recvConsume(AllocationRecord* slot, IO_Processor* processor);
  static int doConsumeLoop(IO_Processor* processor);
  static int doProcessLoop(IO_Processor* processor);

  /// The part of a slot behind its prefix, and how much of that is used. `payload` waits for a slot
  /// that is still being filled.
  std::span<char> payloadArea(const AllocationRecord* slot) const;
  std::string_view payload(AllocationRecord* slot) const;
  void setPayloadLength(AllocationRecord* slot, size_t length) const;

  void setReceiveFlags(unsigned flags) { receiveFlags_ = flags; }
  int descriptor() const { return descriptor_; }

  /// Returns the descriptor, and leaves -1 in its place.
  int takeDescriptor() { return descriptor_.exchange(-1); }

  unsigned activeModes() const { return activeModes_; }

  /// Whether the processor thread is to end at once; a callback that may block should test this.
  bool abandoning() const { return processor_.stopRequests >= kProcessorInterruptAt; }

  void* context() const { return context_; }
  CircularBufferManager& ring() const { return ring_; }
  IO_ProcessorStatistics& statistics() { return statistics_; }
  TimedMutex& lock() { return lock_; }

 private:
  static constexpr unsigned kReaderInterruptAt = 2;
  static constexpr unsigned kProcessorInterruptAt = 3;

  struct Thread {
    bool interruptWanted() const { return stopRequests >= interruptAt; }

    IO_Processor* owner;
    unsigned bit;
    LoopFunction body;
    unsigned interruptAt;  ///< From this stop request on, a signal breaks a blocking call.
    std::optional<pthread_t> handle = std::nullopt;
    std::atomic<bool> started = false;
    std::atomic<unsigned> stopRequests = 0;
  };

  static void* runThread(void* thread);
  bool start(Thread& thread);
  void join(Thread& thread);
  void interrupt(const Thread& thread, bool cancel) const;

  uint64_t pending() const { return submitted_ - processed_; }
  int handOver(AllocationRecord* slot, bool last);
  bool isReady(AllocationRecord* slot) const;
  bool processOldest(AllocationRecord* slot);
  void awaitSubmission(unsigned pass);
  void countProcessed(uint64_t usedLength);

  size_t prefixSize() const { return receiveFlags_ & (kKeepSource | kKeepTime) ? sizeof(SlotPrefix) : 0; }
  void setBlocking(bool blocking);
  void applyReadTimeout();
  ssize_t receiveOnce(std::span<char> area, SlotPrefix& prefix) const;
  ssize_t receiveSpinning(std::span<char> area, SlotPrefix& prefix);
  int receiveFailure(int error) const;

  CircularBufferManager& ring_;
  IO_ProcessorStatistics statistics_;
  TimedMutex lock_;
  CircularWait wakeup_;
  SlotFunction processRecord_;
  SlotFunction receive_;
  void* context_;
  std::string ownerName_;  ///< Empty without an owner.
  std::atomic<int> descriptor_;
  int descriptorFlags_;
  uint32_t lastReadTimeout_ = 0;
  std::atomic<unsigned> receiveFlags_;
  std::atomic<unsigned> activeModes_ = 0;
  Thread reader_;
  Thread processor_;

  /// Work is counted here rather than in the statistics, which can be assigned from outside.
  std::atomic<uint64_t> submitted_ = 0;
  std::atomic<uint64_t> processed_ = 0;

  /// The ticket of the record that ends the processor thread, or 0. Tickets count from 1.
  std::atomic<uint64_t> lastTicket_ = 0;

  /// By slot: the number of its submission until it has been processed, else 0.
  std::vector<std::atomic<uint64_t>> tickets_;
};
