// The way of a record from IO_Processor::submit to the callback.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <thread>

#include "utils/io/IO_Processor.h"
#include "utils/time/clock.h"

namespace {

/// A thread that waits for a producer yields, and on every eighth pass sleeps.
constexpr unsigned kPassesPerSleep = 8;
constexpr std::chrono::nanoseconds kSleep = std::chrono::microseconds(500);

void backOff(unsigned pass) {
  if (pass % kPassesPerSleep == 0) {
    std::this_thread::sleep_for(kSleep);
  } else {
    sched_yield();
  }
}

timespec realTimeAfter(std::chrono::nanoseconds delay) {
  const std::chrono::nanoseconds time = std::chrono::system_clock::now().time_since_epoch() + delay;
  return toTimespec(static_cast<uint64_t>(time.count()));
}

bool hasPassed(const timespec& deadline) {
  const timespec now = realTimeAfter({});
  return std::pair(now.tv_sec, now.tv_nsec) >= std::pair(deadline.tv_sec, deadline.tv_nsec);
}

}  // namespace

std::span<char> IO_Processor::payloadArea(const AllocationRecord* slot) const {
  const std::span<char> data = ring_.dataOf(slot);
  return data.subspan(std::min(prefixSize(), data.size()));
}

std::string_view IO_Processor::payload(AllocationRecord* slot) const {
  uint64_t used;
  for (unsigned pass = 1; (used = ring_.usedLength(slot)) == AllocationRecord::kUnfilled; ++pass)
    backOff(pass);
  const std::span<char> area = payloadArea(slot);
  return {area.data(), std::min(area.size(), used - std::min(used, prefixSize()))};
}

void IO_Processor::setPayloadLength(AllocationRecord* slot, size_t length) const {
  ring_.setUsedLength(slot, length > 0 ? prefixSize() + length : 0);
}

void IO_Processor::countProcessed(uint64_t usedLength) {
  if (usedLength != AllocationRecord::kUnfilled) statistics_.bytesProcessed.atomicAdd(usedLength);
  statistics_.packetsProcessed.atomicAdd(1);
}

int IO_Processor::submit(AllocationRecord* slot) { return handOver(slot, false); }

int IO_Processor::submitLast(AllocationRecord* slot) { return handOver(slot, true); }

int IO_Processor::handOver(AllocationRecord* slot, bool last) {
  statistics_.packetsRead.atomicAdd(1);
  if (activeModes_ & kDirect) {
    const uint64_t length = ring_.usedLength(slot);
    const int result = processRecord_(slot, this);
    if (result == 0) ring_.release(slot);
    countProcessed(length);
    return result;
  }

  // The slot has stood in the ring's queue since its allocation, so marking it is the whole hand-over.
  const TimedLock lock(lock_, ORBEL_LOCATION);
  const uint64_t ticket = ++submitted_;
  // Marked last before it is marked submitted, so that the processor thread never misses the mark.
  if (last) lastTicket_ = ticket;
  tickets_[ring_.indexOf(slot)] = ticket;
  if (wakeup_.waiting()) wakeup_.post();
  return 1;
}

uint64_t IO_Processor::wakeProcessor(bool lockHeld) {
  if (!lockHeld) lock_.lock();
  const std::lock_guard held(lock_, std::adopt_lock);
  if (wakeup_.waiting()) wakeup_.post();
  return pending();
}

uint64_t IO_Processor::waitForWorkUntil(const timespec* deadline, bool lockHeld) {
  if (!lockHeld) lock_.lock();
  const std::lock_guard held(lock_, std::adopt_lock);
  lock_.setLocation(ORBEL_LOCATION);
  while (pending() == 0 && processor_.stopRequests == 0) {
    if (deadline == nullptr) {
      wakeup_.wait(ORBEL_LOCATION);
    } else {
      wakeup_.timedWait(*deadline, ORBEL_LOCATION);
      if (hasPassed(*deadline)) break;
    }
  }
  return pending();
}

bool IO_Processor::isReady(AllocationRecord* slot) const {
  return tickets_[ring_.indexOf(slot)] != 0 && ring_.usedLength(slot) != AllocationRecord::kUnfilled;
}

/// The oldest slot may also be filled late or released unsubmitted. Neither posts, so the wait is timed.
void IO_Processor::awaitSubmission(unsigned pass) {
  if (pass % kPassesPerSleep != 0) return backOff(pass);
  const TimedLock lock(lock_, ORBEL_LOCATION);
  AllocationRecord* slot = ring_.oldestUnclaimed();
  if (slot != nullptr && !isReady(slot)) wakeup_.timedWait(realTimeAfter(kSleep), ORBEL_LOCATION);
}

/// Returns false for the last record, which ends the thread.
bool IO_Processor::processOldest(AllocationRecord* slot) {
  std::atomic<uint64_t>& mark = tickets_[ring_.indexOf(slot)];
  const uint64_t own = mark;
  uint64_t ticket = own;
  const uint64_t length = ring_.usedLength(slot);
  ring_.claim(slot);
  if (processRecord_(slot, this) == 0) ring_.release(slot);
  countProcessed(length);
  // By now the slot may have been submitted anew, and then keeps its new ticket.
  mark.compare_exchange_strong(ticket, 0);
  ++processed_;
  return own != lastTicket_;
}

int IO_Processor::doProcessLoop(IO_Processor* processor) {
  IO_Processor& self = *processor;
  unsigned pass = 0;
  while (!self.abandoning() && (self.pending() > 0 || self.waitForWork(false) > 0)) {
    AllocationRecord* slot = self.ring_.oldestUnclaimed();
    if (slot == nullptr) {
      std::fprintf(stderr, "NO active record, but packetsRead=%" PRIu64 " packetsProcessed=%" PRIu64 "\n",
                   self.submitted_.load(), self.processed_.load());
      self.countProcessed(0);
      ++self.processed_;
    } else if (!self.isReady(slot) || slot != self.ring_.oldestUnclaimed()) {
      // The second look rules out a slot that was released and submitted anew since the first.
      self.awaitSubmission(++pass);
    } else {
      pass = 0;
      if (!self.processOldest(slot)) break;
    }
  }
  return 0;
}

void IO_Processor::drain() const {
  const uint64_t last = submitted_;
  unsigned pass = 0;
  for (const std::atomic<uint64_t>& mark : tickets_) {
    for (uint64_t ticket = mark; ticket != 0 && ticket <= last; ticket = mark) {
      if (!(activeModes_ & kProcessor)) return;
      backOff(++pass);
    }
  }
}
