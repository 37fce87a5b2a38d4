#pragma once

#include <cstdint>
#include <memory>

#include "utils/base/CircularBufferManager.h"

/// Walks the active slots of a log manager's ring, the ".logaux" file beside a log file or a region in
/// memory, and hands each slot's bytes to hooks that a derived reader overrides.
///
/// The ring may belong to a running process, and is read without its lock: a walk ends at a record
/// outside the region or where the chain loops, and skips slots that are still being filled.
class ReadMappedCircularBuffer {
 public:
  /// Maps the file read-only and checks its magic. A reader without a ring reads nothing.
  explicit ReadMappedCircularBuffer(const char* fileName);

  /// Reads a region in memory, which the caller keeps.
  ReadMappedCircularBuffer(uint64_t regionLength, void* region);

  ReadMappedCircularBuffer(const ReadMappedCircularBuffer&) = delete;
  ReadMappedCircularBuffer& operator=(const ReadMappedCircularBuffer&) = delete;
  virtual ~ReadMappedCircularBuffer();

  /// Walks the active slots between beginRecords and endRecords. Returns how many were handed on, -1
  /// without a ring, or the negative result of beginRecords.
  virtual int32_t processRecords();

  virtual int32_t beginRecords(const char* /*region*/, uint64_t /*length*/) { return 0; }
  virtual int32_t endRecords() { return 0; }

  /// Gives the slot's used bytes, any reserved prefix included, to processData.
  virtual int32_t processRecord(const orbel::RegionBlock& slot);
  virtual int32_t processData(const char* /*data*/, uint64_t /*length*/) { return 0; }

  /// Walks on from a slot of the ring's active chain, such as `ring()->firstActive()`, without the begin
  /// and end hooks. Returns how many slots were handed on.
  int32_t processRecordsFrom(const AllocationRecord* slot);

  const CircularBufferManager* ring() const { return ring_.get(); }

  /// What the last walk handed on.
  uint32_t records() const { return records_; }
  uint64_t usedBytes() const { return usedBytes_; }
  uint64_t blockBytes() const { return blockBytes_; }

 private:
  int32_t walk(orbel::RegionCursor cursor);

  std::unique_ptr<CircularBufferManager> ring_;
  uint32_t records_ = 0;
  uint64_t usedBytes_ = 0;
  uint64_t blockBytes_ = 0;
};
