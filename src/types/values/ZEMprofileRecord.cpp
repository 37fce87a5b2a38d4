#include "types/values/ZEMprofileRecord.h"

#include <mutex>
#include <ostream>

#include "types/values/counter_table.h"
#include "types/values/printing.h"
#include "utils/base/Immortal.h"

namespace {

constinit orbel::Immortal<std::mutex> listMutex;

}  // namespace

constinit std::atomic<ZEMprofileRecord*> profileRecords = nullptr;

void ZEMprofileRecord::joinList() {
  const std::lock_guard lock(listMutex.value);
  next = profileRecords.load();
  profileRecords = this;
}

void ZEMprofileRecord::leaveList() {
  const std::lock_guard lock(listMutex.value);
  std::atomic<ZEMprofileRecord*>* link = &profileRecords;
  while (*link != nullptr && *link != this) link = &link->load()->next;
  if (*link == this) *link = next.load();
}

const char* ZEMprofileRecord::nameOf(const SharedMemoryVariable& variable, uint32_t* length) {
  const std::string& name = variable.variableName();
  if (length != nullptr) *length = static_cast<uint32_t>(name.size()) + (variable.isBound() ? 1 : 0);
  return name.c_str();
}

ZEMarray ZEMlistProfileNames() {
  ZEMarray names;
  for (ZEMprofileRecord* record = profileRecords; record != nullptr; record = record->next) {
    names.append(record->name());
  }
  return names;
}

ZEMassoc ZEMprofileValues() {
  ZEMassoc values;
  for (ZEMprofileRecord* record = profileRecords; record != nullptr; record = record->next) {
    values[record->name()] = record->value();
  }
  return values;
}

ZEMtype& ZEMprofileValue(ZEMtype& result, std::string_view name) {
  ZEMprofileRecord* record = profileRecords;
  while (record != nullptr && record->name() != name) record = record->next;
  result = record != nullptr ? record->value() : ZEMtype();
  return result;
}

std::ostream& dumpCounters(std::ostream& out) {
  orbel::writeCounterTable(out, [&](ZEMprofileRecord& record) { out << orbel::Shown{record.value()}; });
  return out;
}
