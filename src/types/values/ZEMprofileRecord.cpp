#include "types/values/ZEMprofileRecord.h"

#include <mutex>
#include <ostream>

#include "types/values/printing.h"
#include "utils/base/Immortal.h"

namespace {

constinit orbel::Immortal<std::mutex> listMutex;

void padToValueColumn(std::ostream& out, uint32_t nameLength) {
  constexpr uint32_t kValueColumn = 32;
  constexpr uint32_t kTabWidth = 8;
  uint32_t column = nameLength;
  do {
    out << '\t';
    column += kTabWidth;
  } while (column < kValueColumn);
}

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
  if (profileRecords == nullptr) return out << "No TELMOR/ORBEL ZEM counters are defined.\n";
  out << "Counter\t\t\t\tValue\n";
  for (ZEMprofileRecord* record = profileRecords; record != nullptr; record = record->next) {
    const std::string_view name = record->name();
    out << name;
    padToValueColumn(out, static_cast<uint32_t>(name.size()));
    const ZEMtype value = record->value();
    const bool isContainer = value.isArray() || value.isAssoc() || value.isSet();
    printValue(value, out, 0, isContainer ? ZEM_PRINT_DUMP : uint8_t{ZEM_PRINT_TYPE}) << '\n';
  }
  return out;
}
