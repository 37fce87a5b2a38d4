#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "types/values/ZEMtype.h"
#include "utils/base/SharedMemoryVariable.h"

/// A named statistic or identity value of the process. Each is a shared variable, which other processes
/// can read, and a node of the list profileRecords, newest first. Names need not be unique.
///
/// Adding and removing records is serialised, and the list can be walked without a lock (a signal handler
/// does), as long as no record is destroyed meanwhile.
class ZEMprofileRecord {
 public:
  ZEMprofileRecord(const ZEMprofileRecord&) = delete;
  ZEMprofileRecord& operator=(const ZEMprofileRecord&) = delete;
  virtual ~ZEMprofileRecord() = default;

  /// Once the variable lies in a segment, the length counts the terminator.
  virtual const char* name(uint32_t* length = nullptr) const = 0;
  virtual ZEMtype value() = 0;
  virtual void assign(const ZEMtype& newValue) = 0;

  std::atomic<ZEMprofileRecord*> next = nullptr;

 protected:
  ZEMprofileRecord() = default;

  /// For the end of the derived constructor and the start of the derived destructor.
  void joinList();
  void leaveList();

  static const char* nameOf(const SharedMemoryVariable& variable, uint32_t* length);
};

extern std::atomic<ZEMprofileRecord*> profileRecords;

/// A counter of uint32_t or uint64_t; it wraps. Of two simultaneous additions one may be lost; atomicAdd
/// loses none.
template <class T>
class ZEMprofileCounter : public ZEMprofileRecord, public SMV_StandaloneNumeric<T> {
 public:
  explicit ZEMprofileCounter(std::string_view counterName, T initial = 0)
      : SMV_StandaloneNumeric<T>(sharedVariableRoot, counterName, initial) {
    joinList();
  }
  ~ZEMprofileCounter() override { leaveList(); }

  const char* name(uint32_t* length = nullptr) const override { return nameOf(*this, length); }
  ZEMtype value() override { return this->get(); }
  /// Keeps the low bits of an integer or floating number; any other kind, a pointer too, stores 0.
  void assign(const ZEMtype& newValue) override {
    this->set(orbel::kScalarKinds.contains(newValue.type) ? newValue.toNumber<T>() : 0);
  }
  void add(T amount) { this->increment(amount); }
};

/// A short text; what does not fit is cut.
template <uint32_t N>
class ZEMprofileString : public ZEMprofileRecord, public SMV_StandaloneString<N> {
 public:
  ZEMprofileString(std::string_view textName, const char* initial, VariableParent root = sharedVariableRoot)
      : SMV_StandaloneString<N>(root, textName, initial != nullptr ? initial : "") {
    joinList();
  }
  ~ZEMprofileString() override { leaveList(); }

  const char* name(uint32_t* length = nullptr) const override { return nameOf(*this, length); }
  ZEMtype value() override { return this->text(); }
  void assign(const ZEMtype& newValue) override {
    this->setText(newValue.isString() ? newValue.asString().c_str() : "[NOTSTRING]");
  }
};

using ZEMeventCounter = ZEMprofileCounter<uint32_t>;

/// Defines the function `counter()`, which gives the event counter of that name. The counter is listed
/// before main, can be used from any static initialiser and is never destroyed, since detached threads
/// may count after exit has begun. Declare it elsewhere as `ZEMeventCounter& counter();`.
#define ZEM_DEFINE_COUNTER(counter)                                    \
  ZEMeventCounter& counter() {                                         \
    static ZEMeventCounter& instance = *new ZEMeventCounter(#counter); \
    return instance;                                                   \
  }                                                                    \
  [[maybe_unused]] static const ZEMeventCounter& counter##AtStart = counter()

/// The names of all records, in list order.
ZEMarray ZEMlistProfileNames();
/// The values of all records by name; of two with one name, the older.
ZEMassoc ZEMprofileValues();
/// Stores the value of the newest record of that name, or nil, and returns `result`.
ZEMtype& ZEMprofileValue(ZEMtype& result, std::string_view name);

/// Writes a table of all records.
std::ostream& dumpCounters(std::ostream& out);
