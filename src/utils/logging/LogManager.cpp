#include "utils/logging/LogManager.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "utils/base/write_fully.h"
#include "utils/io/IO_Processor.h"
#include "utils/logging/SlotWriter.h"
#include "utils/logging/logging_api.h"
#include "utils/time/LocalDayCache.h"

namespace {

void setAppendMode(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags != -1 && !(flags & O_APPEND)) fcntl(descriptor, F_SETFL, flags | O_APPEND);
}

/// A ring whose memory cannot be had has no slots.
std::unique_ptr<CircularBufferManager> makeRing(void* buffer, uint64_t size, uint32_t slotSize,
                                                std::string_view owner) {
  void* region = buffer != nullptr
                     ? buffer
                     : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return std::make_unique<CircularBufferManager>(nullptr, 0);

  // Most of a ring is never touched, and a huge page would make it resident all the same.
  if (buffer == nullptr) madvise(region, size, MADV_NOHUGEPAGE);
  auto ring = std::make_unique<CircularBufferManager>(region, size, slotSize, owner, kLogRingMagic);
  if (buffer == nullptr) ring->setOwnership(BufferRegion::Ownership::Mapping);
  return ring;
}

}  // namespace

LogManager::LogManager(SharedMemoryVariableNode* statistics, int descriptor, LogOption threadMode,
                       std::string_view owner, uint32_t textFlags, uint32_t slotSize, void* buffer,
                       uint64_t bufferSize)
    : ring_(makeRing(buffer, bufferSize, slotSize, owner)),
      writer_(std::make_unique<IO_Processor>(statistics, *ring_, writeToDescriptor, descriptor,
                                             threadMode == LogOption::On ? IO_Processor::kProcessor : 0)),
      dayCache_(std::make_unique<LocalDayCache>()),
      textFlags_(textFlags) {
  setAppendMode(descriptor);
  // Direct mode also serves when the thread could not be started.
  if (!(writer_->activeModes() & IO_Processor::kProcessor)) writer_->startThreads(IO_Processor::kDirect);
  orbel::watchManager(this);
}

LogManager::~LogManager() {
  writer_->stopThreads(IO_Processor::kProcessor);
  writer_->waitForThreadExit(IO_Processor::kProcessor);
  orbel::forgetManager(this);
  if (ownsDescriptor_ && !closed_) close(writer_->takeDescriptor());
}

bool LogManager::isDirect() const { return writer_->activeModes() & IO_Processor::kDirect; }

AllocationRecord* LogManager::takeSlot() {
  const orbel::CancellationHold hold;
  return ring_->allocateUnless([this] { return closed_.load(); });
}

uint64_t LogManager::writeRecord(AllocationRecord* slot) {
  if (slot == nullptr) return 0;
  const orbel::CancellationHold hold;
  const uint64_t length = ring_->usedLength(slot);
  if (length != AllocationRecord::kUnfilled) writer_->statistics().bytesRead.atomicAdd(length);
  writer_->submit(slot);
  return length;
}

uint64_t LogManager::writeBytes(AllocationRecord* slot, const void* bytes, uint64_t length) {
  if (slot == nullptr) return 0;
  const std::span<char> area = writer_->payloadArea(slot);
  if (length > area.size()) {
    orbel::reportTruncatedLength(length, area.size());
    length = area.size();
  }
  std::copy_n(static_cast<const char*>(bytes), length, area.data());
  writer_->setPayloadLength(slot, length);
  writeRecord(slot);
  return length;
}

size_t LogManager::writeDirectly(AllocationRecord* slot, size_t length) {
  const size_t written =
      orbel::writeFully(writer_->descriptor(), {writer_->payloadArea(slot).data(), length});
  IO_ProcessorStatistics& statistics = writer_->statistics();
  statistics.bytesRead.atomicAdd(written);
  statistics.bytesProcessed.atomicAdd(written);
  statistics.packetsRead.atomicAdd(1);
  statistics.packetsProcessed.atomicAdd(1);
  return written;
}

AllocationRecord* LogManager::finishSlot(AllocationRecord* slot, size_t length, bool written) {
  writer_->setPayloadLength(slot, length);
  if (!written) return slot;
  ring_->release(slot);
  return nullptr;
}

int LogManager::writeToDescriptor(AllocationRecord* slot, IO_Processor* writer) {
  orbel::writeFully(writer->descriptor(), writer->payload(slot), [writer] { return writer->abandoning(); });
  return 0;
}

int LogManager::closeLog() {
  const orbel::CancellationHold hold;
  if (closed_.exchange(true)) return 0;
  const auto threadRuns = [this] { return (writer_->activeModes() & IO_Processor::kProcessor) != 0; };
  const bool threaded = threadRuns();

  // The last record, empty, ends the writer thread once everything before it is written.
  if (AllocationRecord* end = ring_->allocateUnless([&] { return !isDirect() && !threadRuns(); })) {
    writer_->setPayloadLength(end, 0);
    writer_->submitLast(end);
  }
  if (threaded) {
    std::puts("LogManager::closeLog waitForThreadExit");
    std::fflush(stdout);
    writer_->stopThreads(IO_Processor::kProcessor);
    writer_->waitForThreadExit(IO_Processor::kProcessor);
  }
  close(writer_->takeDescriptor());
  return 0;
}

std::unique_ptr<LogManager> createLogManager(SharedMemoryVariableNode* statistics, int descriptor,
                                             uint32_t textFlags, LogOption threadMode, void* buffer,
                                             uint64_t bufferSize) {
  const char* owner = logSubsystemSettings.programName;
  return std::make_unique<LogManager>(statistics, descriptor, threadMode, owner != nullptr ? owner : "",
                                      textFlags, kLogFileSlotSize, buffer, bufferSize);
}
