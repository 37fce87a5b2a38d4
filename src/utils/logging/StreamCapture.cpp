#include "utils/logging/StreamCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "utils/base/unique_fd.h"
#include "utils/base/write_fully.h"
#include "utils/logging/logging_api.h"

namespace {

constexpr uint64_t kSlotSize = 1024;
constexpr char kRingMagic[] = "CIRCBFR";

}  // namespace

bool captureStandardStream(StreamCapture& capture, int descriptor, IO_Processor::SlotFunction callback,
                           const char* nodeName) {
  orbel::UniqueFd saved(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  int ends[2];
  if (!saved || pipe2(ends, O_CLOEXEC) != 0) return false;
  orbel::UniqueFd readEnd(ends[0]);
  const orbel::UniqueFd writeEnd(ends[1]);

  auto ring = std::make_unique<CircularBufferManager>(capture.buffer, sizeof capture.buffer, kSlotSize, "",
                                                      kRingMagic);
  if (dup2(writeEnd.get(), descriptor) < 0) return false;
  capture.readEnd = readEnd.release();
  capture.savedDescriptor = saved.release();
  capture.processor = new IO_Processor(orbel::makeLastingNode(sharedVariableRoot, nodeName), *ring.release(),
                                       callback, capture.readEnd, 0, &capture, IO_Processor::kNotSocket);
  if (capture.processor->startThreads(IO_Processor::kReader | IO_Processor::kDirect) != 0) return true;

  // With nobody reading the pipe, writers would block once it is full.
  dup2(capture.savedDescriptor, descriptor);
  return false;
}

int writeWithPrefix(AllocationRecord* slot, IO_Processor* writer) {
  std::string marked;
  for (std::string_view text = writer->payload(slot); !text.empty();) {
    const size_t end = text.find('\n');
    const bool complete = end != std::string_view::npos;
    const std::string_view piece = complete ? text.substr(0, end + 1) : text;
    marked.append(complete ? "PREFIX+ " : "PREFIX: ").append(piece);
    text.remove_prefix(piece.size());
  }
  orbel::writeFully(static_cast<const StreamCapture*>(writer->context())->savedDescriptor, marked);
  return 0;
}
