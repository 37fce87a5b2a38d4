#include "zem/threads/ZEMselectTable.h"

#include <algorithm>
#include <climits>

#include "types/system/lock_regions.h"
#include "zem/threads/NoCancellation.h"
#include "zem/threads/tracing.h"
#include "zem/threads/wake_up.h"

namespace {

const char* textOf(ZEMioMode mode) {
  switch (mode) {
    case ZEMioMode::Read:
      return "read";
    case ZEMioMode::Write:
      return "write";
    case ZEMioMode::Event:
      return "event";
  }
  return "ILLEGAL";
}

pollfd interestOf(const ZEMioEvent& event) {
  // A number beyond the range of descriptors is reported as closed; poll skips a negative one.
  const auto descriptor = static_cast<int>(std::min<uint64_t>(event.when, INT_MAX));
  if (event.mode == ZEMioMode::Read) return {descriptor, POLLIN | POLLPRI, 0};
  if (event.mode == ZEMioMode::Write) return {descriptor, POLLOUT, 0};
  return {-1, 0, 0};
}

}  // namespace

ZEMselectTable& ZEMselectTable::instance() {
  static ZEMselectTable& table = *new ZEMselectTable;
  return table;
}

void ZEMselectTable::add(ZEMioEvent* event) {
  const orbel::NoCancellation noCancellation;
  const ZEMregionLock lock(ZEM_REGION_SELECT);
  if (event->serial != 0) return;
  ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "Add new SELECT for ", textOf(event->mode),
            " entry at tableIndex=", entries_.size(), " fd=", event->when, " event=", event);
  event->serial = ++lastSerial_;
  entries_.push_back(event);
  orbel::wakeMainLoop();
}

void ZEMselectTable::withdraw(ZEMioEvent* event) {
  const ZEMregionLock lock(ZEM_REGION_SELECT);
  withdrawEntry(find(event->serial));
}

ZEMioEvent* ZEMselectTable::withdrawOldest(uint64_t descriptorNumber, ZEMioMode mode) {
  const ZEMregionLock lock(ZEM_REGION_SELECT);
  return withdrawEntry(std::find_if(entries_.begin(), entries_.end(), [&](const ZEMioEvent* event) {
    return event->when == descriptorNumber && event->mode == mode;
  }));
}

ZEMioEvent* ZEMselectTable::claim(uint64_t serial) {
  const ZEMregionLock lock(ZEM_REGION_SELECT);
  const auto entry = find(serial);
  return entry != entries_.end() ? erase(entry) : nullptr;
}

ZEMselectTable::Snapshot ZEMselectTable::snapshot() const {
  Snapshot snapshot;
  const ZEMregionLock lock(ZEM_REGION_SELECT);
  for (const ZEMioEvent* event : entries_) {
    snapshot.descriptors.push_back(interestOf(*event));
    snapshot.serials.push_back(event->serial);
  }
  return snapshot;
}

ZEMselectTable::Entries::iterator ZEMselectTable::find(uint64_t serial) {
  const auto entry = std::partition_point(entries_.begin(), entries_.end(),
                                          [&](const ZEMioEvent* event) { return event->serial < serial; });
  return entry != entries_.end() && (*entry)->serial == serial ? entry : entries_.end();
}

ZEMioEvent* ZEMselectTable::erase(Entries::iterator entry) {
  ZEMioEvent* const event = *entry;
  entries_.erase(entry);
  event->serial = 0;
  return event;
}

ZEMioEvent* ZEMselectTable::withdrawEntry(Entries::iterator entry) {
  if (entry == entries_.end()) return nullptr;
  const orbel::NoCancellation noCancellation;
  const ZEMioEvent* const event = *entry;
  const ZEMioEvent* const chained = nullptr;
  ZEM_TRACE(ZEM_DEBUG_EVENTS, appErr, "Remove SELECT for ", textOf(event->mode),
            " entry at tableIndex=", entry - entries_.begin(), " fd=", event->when, " event=", event,
            " next=", chained);
  orbel::wakeMainLoop();
  return erase(entry);
}
