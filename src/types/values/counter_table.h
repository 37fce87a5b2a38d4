#pragma once

#include <cstddef>
#include <string_view>

#include "types/values/ZEMprofileRecord.h"

namespace orbel {

/// The layout of the counter dump. `out` takes texts through <<, and `writeValue` is given each
/// record. This neither locks nor allocates, so a signal handler can use it.
template <class Out, class WriteValue>
void writeCounterTable(Out& out, WriteValue writeValue) {
  constexpr size_t kValueColumn = 32;
  constexpr size_t kTabWidth = 8;
  ZEMprofileRecord* record = profileRecords;
  out << (record != nullptr ? "Counter\t\t\t\tValue\n" : "No TELMOR/ORBEL ZEM counters are defined.\n");
  for (; record != nullptr; record = record->next) {
    const std::string_view name = record->name();
    out << name << "\t";
    for (size_t column = name.size() + kTabWidth; column < kValueColumn; column += kTabWidth) out << "\t";
    writeValue(*record);
    out << "\n";
  }
}

}  // namespace orbel
