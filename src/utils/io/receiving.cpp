// The reader thread of IO_Processor.

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "utils/io/IO_Processor.h"
#include "utils/time/clock.h"

namespace {

constexpr int kMaxErrorsInARow = 10;

struct ReleaseToRing {
  void operator()(AllocationRecord* slot) const { ring.release(slot); }

  CircularBufferManager& ring;
};

}  // namespace

void IO_Processor::setBlocking(bool blocking) {
  const int flags = blocking ? descriptorFlags_ & ~O_NONBLOCK : descriptorFlags_ | O_NONBLOCK;
  if (flags == descriptorFlags_) return;
  fcntl(descriptor_, F_SETFL, flags);
  descriptorFlags_ = flags;
}

void IO_Processor::applyReadTimeout() {
  const uint32_t seconds = statistics_.maxReadTimeout.get();
  if (seconds == lastReadTimeout_) return;
  lastReadTimeout_ = seconds;
  const timeval timeout{seconds, 0};
  if (!(receiveFlags_ & kNotSocket))
    setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

ssize_t IO_Processor::receiveOnce(std::span<char> area, SlotPrefix& prefix) const {
  if (receiveFlags_ & kNotSocket) return read(descriptor_, area.data(), area.size());
  if (!(receiveFlags_ & kKeepSource)) return recv(descriptor_, area.data(), area.size(), 0);

  socklen_t length = sizeof prefix.address;
  const ssize_t count = recvfrom(descriptor_, area.data(), area.size(), 0,
                                 reinterpret_cast<sockaddr*>(prefix.address), &length);
  if (count >= 0)
    prefix.addressLength = htons(static_cast<uint16_t>(std::min<size_t>(length, sizeof prefix.address)));
  return count;
}

ssize_t IO_Processor::receiveSpinning(std::span<char> area, SlotPrefix& prefix) {
  for (uint32_t spins = statistics_.readsBeforeBlock.get(); spins > 0; --spins) {
    setBlocking(false);
    const ssize_t count = receiveOnce(area, prefix);
    if (count >= 0) statistics_.productiveReadSpins.increment();
    if (count >= 0 || errno != EAGAIN || reader_.stopRequests != 0) return count;
  }
  setBlocking(true);
  return receiveOnce(area, prefix);
}

int IO_Processor::receiveFailure(int error) const {
  if (error == EAGAIN) return kReceiveEnded;
  if (error != EINTR) {
    const bool withSource = (receiveFlags_ & (kKeepSource | kNotSocket)) == kKeepSource;
    std::fprintf(stderr, "IO_Processor::recvConsume %s(%d) errno=%d\n", withSource ? "recvfrom" : "read",
                 descriptor(), error);
  }
  return kReceiveFailed;
}

int IO_Processor::recvConsume(AllocationRecord* slot, IO_Processor* processor) {
  IO_Processor& self = *processor;
  const std::span<char> area = self.payloadArea(slot);
  if (area.empty()) return self.receiveFailure(ENOBUFS);

  self.applyReadTimeout();
  SlotPrefix prefix{};
  const ssize_t count = self.receiveSpinning(area, prefix);
  if (count < 0) return self.receiveFailure(errno);

  prefix.prefixLength = htons(sizeof prefix);
  if (self.receiveFlags_ & kKeepTime) {
    const timespec& now = *getCurrentTime();
    prefix.seconds = now.tv_sec;
    prefix.nanoseconds = now.tv_nsec;
  }
  char* start = self.ring_.dataOf(slot).data();
  const auto prefixSize = static_cast<size_t>(area.data() - start);
  std::memcpy(start, &prefix, prefixSize);
  return count > 0 ? static_cast<int>(prefixSize) + static_cast<int>(count) : 0;
}

int IO_Processor::doConsumeLoop(IO_Processor* processor) {
  IO_Processor& self = *processor;
  const auto stopping = [&self] { return self.reader_.stopRequests != 0; };
  for (int errors = 0; errors < kMaxErrorsInARow;) {
    std::unique_ptr<AllocationRecord, ReleaseToRing> slot(self.ring_.allocateUnless(stopping), {self.ring_});
    if (!slot) return 0;

    const int length = self.receive_(slot.get(), processor);
    if (length == kReceiveEnded) return kReceiveEnded;
    if (length < 0) {
      ++errors;
      continue;
    }
    errors = 0;
    self.statistics_.bytesRead.atomicAdd(static_cast<uint64_t>(length));
    self.ring_.setUsedLength(slot.get(), static_cast<uint64_t>(length));
    // The end of the input is the last record, and ends the processor thread too.
    if (length == 0) {
      self.submitLast(slot.release());
      return 0;
    }
    self.submit(slot.release());
  }
  std::fputs("IO_Processor:doConsumeLoop -- too many receive errors\n", stderr);
  return 0;
}
