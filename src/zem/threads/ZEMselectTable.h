#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "zem/threads/ZEMioEvent.h"

/// The registrations that await their descriptors, oldest first. Each operation takes lock region 3.
///
/// The wait works on a snapshot, while handlers and other kernel threads change the table. So an entry is
/// known by a serial number that is never used again, and whoever takes it out alone may act on it.
class ZEMselectTable {
 public:
  /// What to poll, and the registration behind each element.
  struct Snapshot {
    std::vector<pollfd> descriptors;
    std::vector<uint64_t> serials;
  };

  /// The process's table. Made on first use, and never destroyed.
  static ZEMselectTable& instance();

  void add(ZEMioEvent* event);

  /// Does nothing when the registration is not in the table.
  void withdraw(ZEMioEvent* event);

  /// Takes out the oldest registration of that descriptor and mode; null when there is none.
  [[nodiscard]] ZEMioEvent* withdrawOldest(uint64_t descriptorNumber, ZEMioMode mode);

  /// Takes out a registration for delivery; null when it has left since the snapshot.
  [[nodiscard]] ZEMioEvent* claim(uint64_t serial);

  Snapshot snapshot() const;

 private:
  using Entries = std::vector<ZEMioEvent*>;

  // These expect region 3 to be held.
  Entries::iterator find(uint64_t serial);
  ZEMioEvent* erase(Entries::iterator entry);
  ZEMioEvent* withdrawEntry(Entries::iterator entry);

  Entries entries_;
  uint64_t lastSerial_ = 0;
};
