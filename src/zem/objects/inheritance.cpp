// The inheritance operations of ZEMclass: finding its bases, and building its class table.

#include <algorithm>
#include <bitset>
#include <optional>
#include <unordered_set>

#include "utils/base/optional_output.h"
#include "zem/objects/ZEMclass.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/method_lookup.h"

namespace {

using ClassTable = std::vector<ZEMclassTableEntry>;
using ClassSet = std::unordered_set<const ZEMclass*>;

ZEMclass* findBase(const ZEMbaseClassLink& link) {
  return findClass(link.className, link.version, &link.nameSpace);
}

/// The search order of one level: itself, then all its direct bases, then the ancestors of each in turn.
class SearchOrder {
 public:
  SearchOrder(const ClassTable& table, uint8_t level) : table_(table) {
    list(level);
    appendSearchOrder(level);
  }

  const std::vector<uint8_t>& row() const { return row_; }

 private:
  void list(uint8_t level) {
    if (listed_[level]) return;
    listed_[level] = true;
    row_.push_back(level);
  }

  void appendSearchOrder(uint8_t level) {
    // A second visit would add nothing, and on stacked diamonds there are exponentially many.
    if (expanded_[level]) return;
    expanded_[level] = true;
    for (const uint8_t base : table_[level].bases) list(base);
    for (const uint8_t base : table_[level].bases) appendSearchOrder(base);
  }

  const ClassTable& table_;
  std::bitset<ZEMclass::kMaxTableSize> listed_;
  std::bitset<ZEMclass::kMaxTableSize> expanded_;
  std::vector<uint8_t> row_;
};

}  // namespace

/// One call of resolveLinkages, made under the definitions lock.
class ZEMclass::Resolution {
 public:
  Resolution(ZEMstring* faultName, uint32_t* faultVersion)
      : faultName_(faultName), faultVersion_(faultVersion) {}

  int32_t resolve(ZEMclass& record) {
    const int32_t status = linkAncestors(record);
    return status != 0 ? status : buildTable(record);
  }

  static bool derives(const ZEMclass& record, const ZEMclass* target, ClassSet& visited) {
    if (&record == target) return true;
    if (!visited.insert(&record).second) return false;
    return std::any_of(record.baseClasses_.begin(), record.baseClasses_.end(), [&](const auto& link) {
      const ZEMclass* base = findBase(link);
      return base && derives(*base, target, visited);
    });
  }

 private:
  int32_t fail(int32_t status, const ZEMstring& className, uint32_t classVersion) const {
    orbel::setIfWanted(faultName_, className);
    orbel::setIfWanted(faultVersion_, classVersion);
    return status;
  }

  /// Passes through resolved bases too: a class above one of them may have been given a new base since.
  int32_t linkAncestors(ZEMclass& record) {
    if (linked_.contains(&record)) return 0;
    linking_.insert(&record);
    for (ZEMbaseClassLink& link : record.baseClasses_) {
      if (const int32_t status = linkBase(record, link); status != 0) return status;
    }
    linking_.erase(&record);
    linked_.insert(&record);
    return 0;
  }

  int32_t linkBase(const ZEMclass& record, ZEMbaseClassLink& link) {
    if (!link.resolvedClass) link.resolvedClass = findBase(link);
    if (!link.resolvedClass) return fail(ZEM_NO_SUCH_CLASS, link.className, link.version);

    // isDerivedFrom goes by names, and a kept class need no longer be the one that version 0 selects.
    ZEMclass& base = *link.resolvedClass;
    if (linking_.contains(&base) || (!record.isResolved() && base.isDerivedFrom(&record))) {
      return fail(ZEM_CIRCULAR_INHERITANCE, record.name, record.version);
    }
    return base.isResolved() ? linkAncestors(base) : resolve(base);
  }

  int32_t buildTable(ZEMclass& record) const {
    ClassTable table;
    if (!collectClassTable(record, table)) return fail(-1, record.name, record.version);
    for (size_t level = 0; level < table.size(); ++level) {
      table[level].searchOrder = SearchOrder(table, static_cast<uint8_t>(level)).row();
    }
    // Two workers may both set out to resolve a class, and the first is by now reading its table.
    if (table != record.classTable_) record.classTable_ = std::move(table);
    record.resolved_.store(true, std::memory_order_release);
    return 0;
  }

  /// Appends the class after those of its ancestors that need an entry. Gives its level, if there is room.
  static std::optional<uint8_t> collectClassTable(ZEMclass& record, ClassTable& table) {
    ZEMclassTableEntry entry{&record, {}, {}};
    for (const ZEMbaseClassLink& link : record.baseClasses_) {
      const std::optional<uint8_t> level = levelOfBase(link, table);
      if (!level) return std::nullopt;
      entry.bases.push_back(*level);
    }
    if (table.size() == kMaxTableSize) return std::nullopt;
    table.push_back(std::move(entry));
    return static_cast<uint8_t>(table.size() - 1);
  }

  /// All paths to a base share one entry, except that a unique link to a unique class gets its own.
  static std::optional<uint8_t> levelOfBase(const ZEMbaseClassLink& link, ClassTable& table) {
    ZEMclass& base = *link.resolvedClass;
    if (!(link.unique && base.unique)) {
      for (size_t level = 0; level < table.size(); ++level) {
        if (table[level].entryClass == &base) return static_cast<uint8_t>(level);
      }
    }
    return collectClassTable(base, table);
  }

  ZEMstring* const faultName_;
  uint32_t* const faultVersion_;
  ClassSet linking_;
  ClassSet linked_;
};

int32_t ZEMclass::inheritFromClass(const ZEMstring& baseNameSpace, const ZEMstring& baseName,
                                   uint32_t baseVersion, bool uniqueBase) {
  const auto lock = orbel::lockDefinitions();
  if (registrationRefused_ || instanceCount() != 0) return -1;
  baseClasses_.insert(baseClasses_.begin(), {baseNameSpace, baseName, baseVersion, uniqueBase});
  resolved_.store(false, std::memory_order_release);
  return 0;
}

int32_t ZEMclass::resolveLinkages(ZEMstring* missingName, uint32_t* missingVersion) {
  const auto lock = orbel::lockDefinitions();
  if (isResolved() && instanceCount() != 0) return 0;
  const int32_t status = Resolution(missingName, missingVersion).resolve(*this);
  orbel::noteMethodsChanged();
  return status;
}

bool ZEMclass::isDerivedFrom(const ZEMclass* target, ZEMstring* targetName, uint32_t* targetVersion) const {
  const auto lock = orbel::lockDefinitions();
  ClassSet visited;
  if (!Resolution::derives(*this, target, visited)) return false;
  orbel::setIfWanted(targetName, target->name);
  orbel::setIfWanted(targetVersion, target->version);
  return true;
}
