#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "utils/base/FixedBufferManager.h"
#include "utils/base/Immortal.h"
#include "utils/base/VariableRecord.h"

class SharedMemoryVariable;

inline constexpr char kSegmentMagic[] = "SHMVAR01";

/// The root of a tree of shared variables. It queues them until it has a region, and then binds each
/// to a record there. A reader builds a root of its own and attaches it to another process's file.
/// A root never unmaps its region, since bound variables point into it.
class SharedMemorySegment {
 public:
  using PendingList = std::vector<SharedMemoryVariable*>;
  enum class Adopted { Nothing = 0, Queued = 1, Bound = 2 };

  constexpr SharedMemorySegment() = default;
  SharedMemorySegment(const SharedMemorySegment&) = delete;
  SharedMemorySegment& operator=(const SharedMemorySegment&) = delete;
  ~SharedMemorySegment();

  /// Creates a stamped ".smv" file in LOG_DIR, under the next free name (".1.smv" and on) when that one
  /// is taken, and binds the pending variables. `size` becomes the mapped
  /// length. Returns the region, or null after a message; the variables then stay pending.
  void* createSegment(std::string_view componentName, uint64_t* size);

  /// Formats zeroed memory as a segment and binds the pending variables.
  void initialize(void* region, uint64_t size, std::string_view owner);

  /// Binds the pending variables into an existing region, whose manager the root takes over.
  void bindTo(std::unique_ptr<FixedBufferManager> manager);

  /// Binds the variable if there is a segment, else queues it. Returns whether it was bound. One that
  /// gets no record, or whose parent has none in this segment, goes on in process memory.
  bool addVariable(SharedMemoryVariable* variable);
  void addVariables(size_t count, SharedMemoryVariable* const* variables);
  bool bindRecord(SharedMemoryVariable* variable);
  void bindPending();

  /// Takes over the variables of another root's `pending()` list, and empties it.
  Adopted adoptPending(PendingList& other);
  PendingList& pending() { return pending_; }

  /// Reads a region that another process wrote, without writing to it. False if it has no whole header.
  [[nodiscard]] bool attach(void* region, uint64_t size);

  /// The region's form, byte order and owner. Only after a segment was made or attached.
  const orbel::RegionView& view() const { return manager_->view(); }

  /// The records in the order of their binding, then null; start with a fresh cursor. Each record lies
  /// wholly in the region. The cursor tells whether the walk ended at damage. Both functions follow the
  /// form that the header declares.
  VariableRecord* nextRecord(orbel::RegionCursor& cursor) const;
  VariableRecord* nextCompactRecord(orbel::RegionCursor& cursor) const { return nextRecord(cursor); }

 private:
  friend class SharedMemoryVariable;

  /// Guards the pending lists, binding and aliases of all roots.
  static std::recursive_mutex& mutex();

  bool hasRecordOf(const SharedMemoryVariable& variable) const;

  PendingList pending_;
  std::unique_ptr<FixedBufferManager> manager_;
};

namespace orbel {
extern Immortal<SharedMemorySegment> processRoot;
}

/// The root of this process's variables, usable from any static initialiser.
inline constexpr SharedMemorySegment& sharedVariableRoot = orbel::processRoot.value;

/// Maps an existing region file with createMappedFile and checks its first eight bytes, unless `magic`
/// is null or the flags initialise the file. Returns null after a message. The caller owns the mapping.
void* openMappedSegment(const char* path, uint64_t* size, uint32_t mapFlags, const char* magic);
