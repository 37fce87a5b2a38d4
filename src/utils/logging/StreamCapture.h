#pragma once

#include "utils/io/IO_Processor.h"

/// The state of one captured descriptor. A capture lasts until the process ends, so this object must
/// too, and nothing in it is ever released.
struct StreamCapture {
  static constexpr size_t kBufferSize = 8192;

  int readEnd = -1;
  int savedDescriptor = -1;  ///< Where the descriptor led before.
  IO_Processor* processor = nullptr;
  alignas(AllocationRecord) char buffer[kBufferSize] = {};
};

/// Redirects a descriptor into a pipe, from which a thread passes every block to `callback`, with the
/// capture as the processor's context. On failure the descriptor stays as it was.
[[nodiscard]] bool captureStandardStream(StreamCapture& capture, int descriptor,
                                         IO_Processor::SlotFunction callback, const char* nodeName);

/// A callback for a capture. It copies the text to the saved descriptor, with "PREFIX+ " before each
/// piece that ends a line and "PREFIX: " before one that does not.
int writeWithPrefix(AllocationRecord* slot, IO_Processor* writer);
