#pragma once

#include <atomic>
#include <cstdint>

#include "utils/base/RegionView.h"
#include "utils/base/region_layout.h"

/// What the managers of a buffer region share: its memory and the walk along its lists.
///
/// The walkers accept either form and byte order and check what they follow. A record that they return
/// from a foreign region is only a handle to pass back; `view()` gives its fields, and also notices
/// loops. Allocation needs the full form in native order, and trusts the lists.
class BufferRegion {
 public:
  enum class Ownership { Borrowed = 0, Heap = 1, Mapping = 2 };  ///< Heap memory comes from malloc.

  BufferRegion(void* region, uint64_t size, uint64_t slotSize, Ownership ownership);
  BufferRegion(const BufferRegion&) = delete;
  BufferRegion& operator=(const BufferRegion&) = delete;
  virtual ~BufferRegion();

  /// Turns to another region, freeing the old one if it was owned heap memory.
  void reset(void* region, uint64_t size, uint64_t slotSize, Ownership ownership);
  void setOwnership(Ownership ownership) { ownership_ = ownership; }

  char* start() const { return start_; }
  uint64_t size() const { return size_; }
  uint64_t slotSize() const { return slotSize_; }
  uint64_t slotCount() const { return slotCount_; }
  const orbel::RegionView& view() const { return view_; }

  /// Null at the end of the list or at a bad record.
  AllocationRecord* firstActive() const;
  AllocationRecord* firstFree() const;
  AllocationRecord* next(const AllocationRecord* record) const;
  char* dataAddress(const AllocationRecord* record) const;

  virtual AllocationRecord* allocate(uint64_t size) = 0;
  virtual void release(AllocationRecord* record) = 0;

  /// The bytes that a block costs beyond its data.
  virtual uint64_t recordOverhead() const = 0;

  /// Checks both lists, and returns 1 for a damaged one, else 0. On standard error, verbosity 1 prints
  /// the totals and 2 every record as well.
  int dump(int verbosity) const;

 protected:
  /// Holds the spin lock in the header, which all processes that map the region share.
  class Lock {
   public:
    explicit Lock(const BufferRegion& region);
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

   private:
    RegionHeader& header_;
  };

  RegionHeader& header() const { return *reinterpret_cast<RegionHeader*>(start_); }
  AllocationRecord* recordAt(uint64_t offset) const {
    return reinterpret_cast<AllocationRecord*>(start_ + offset);
  }

  /// Writes a header with empty lists. False if the region is too short for one.
  bool format(std::string_view owner, std::string_view magic);

  /// Whether the region has the full form and this machine's byte order.
  bool allocatable() const { return view_.valid() && !view_.compact() && view_.sameOrder(); }

  Ownership ownership() const { return ownership_; }

  /// Waiters read this without the lock.
  std::atomic_ref<uint32_t> freeHead() const { return std::atomic_ref(header().freeHead); }

  /// The caller holds the lock.
  void appendActive(AllocationRecord* record);

 private:
  AllocationRecord* checkedRecord(uint64_t offset) const;
  std::optional<orbel::RegionBlock> blockOf(const AllocationRecord* record) const;

  char* start_;
  uint64_t size_;
  uint64_t slotSize_;
  uint64_t slotCount_;
  Ownership ownership_;
  orbel::RegionView view_;
};
