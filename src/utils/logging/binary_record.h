#pragma once

// A log record that keeps its arguments typed. It is in the writer's byte order and consists of a
// header, the source path and the format text (each terminated, and only if the flags ask for it), and
// the elements. Every element starts at a multiple of eight bytes, and so does the next record.

#include <cstdint>

#include "utils/logging/LogMessageRecord.h"

inline constexpr char kBinaryLogMagic[] = "1L";
inline constexpr uint32_t kBinaryLogAlignment = 8;

/// Offsets count from the start of the record.
struct BinaryLogHeader {
  char magic[2];
  uint8_t flags;  ///< The text-format flags; kLogShowFile and kLogKeepFormat tell which texts follow.
  uint8_t unused;
  uint32_t totalLength;
  uint64_t nanoseconds;  ///< Since the epoch.
  uint64_t threadId;
  uint32_t line;
  uint32_t severity;
  uint32_t elementCount;
  uint32_t nameOffset;
  uint32_t nameEnd;
  uint32_t firstElement;
};

struct BinaryElementHeader {
  LogElementType type;
  uint32_t length;    ///< As in LogElement.
  uint32_t dataSize;  ///< The data and padding behind this header.
  uint8_t headerSize;
  uint8_t unused[3];
};

static_assert(sizeof(BinaryLogHeader) == 48 && sizeof(BinaryElementHeader) == 16);

/// Encodes a record into a slot of its manager's ring. Returns the slot for LogManager::writeRecord, or
/// null when nothing is left to do. A record that is too long loses its last elements, then the end of
/// its format text, and stays well-formed.
[[nodiscard]] AllocationRecord* prepareBinaryRecord(const LogMessageRecord& record, uint8_t flags,
                                                    uint32_t* length, bool direct);
