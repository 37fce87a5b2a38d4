#include "zem/objects/ZEMnamespace.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "types/values/ZEMfunctions.h"
#include "types/values/ZEMprofileRecord.h"
#include "utils/base/optional_output.h"

namespace {

ZEM_DEFINE_COUNTER(nameSpaceTotal);

constexpr int32_t kSearchListLacksStandard = -2;

struct NameSpaces {
  std::recursive_mutex mutex;
  std::map<ZEMstring, std::unique_ptr<ZEMnamespace>> byName;
  std::vector<ZEMstring> nameSpaceSearchList;

  /// The last instance number given out, by class key and version.
  std::map<std::pair<uint32_t, uint32_t>, std::atomic<uint32_t>> instanceNumbers;
};

NameSpaces& nameSpaces() {
  static auto* const instance = new NameSpaces;
  return *instance;
}

bool contains(const std::vector<ZEMstring>& names, std::string_view wanted) {
  return std::any_of(names.begin(), names.end(),
                     [&](const ZEMstring& name) { return name.view() == wanted; });
}

ZEMclass* findClassIn(const ZEMstring& nameSpaceName, const ZEMstring& className, uint32_t version) {
  const ZEMnamespace* nameSpace = lookupNameSpace(nameSpaceName);
  return nameSpace ? nameSpace->findClass(className, version) : nullptr;
}

}  // namespace

std::unique_lock<std::recursive_mutex> orbel::lockDefinitions() {
  return std::unique_lock(nameSpaces().mutex);
}

ZEMnamespace::~ZEMnamespace() {
  for (const auto& entry : classes_) delete entry.item;
}

int32_t ZEMnamespace::addClass(ZEMclass* record) {
  const auto lock = orbel::lockDefinitions();
  // Every version of a name lies on the run from its hash, which holds the classes of other names too.
  std::vector<ZEMclass*>& versions = classesByName_[record->name.view()];
  for (const ZEMclass* held : versions) {
    if (held->version == record->version) return ZEM_ALREADY_DEFINED;
  }
  record->key = classes_.insert(ZEMhash(record->name), record);
  versions.push_back(record);
  record->instanceNumbers_ = &nameSpaces().instanceNumbers[{record->key, record->version}];
  return 0;
}

ZEMclass* ZEMnamespace::findClass(const ZEMstring& className, uint32_t version) const {
  const auto lock = orbel::lockDefinitions();
  const auto versions = classesByName_.find(className.view());
  if (versions == classesByName_.end()) return nullptr;
  ZEMclass* newest = nullptr;
  for (ZEMclass* held : versions->second) {
    if (held->version == version) return held;
    if (!newest || held->version > newest->version) newest = held;
  }
  return version != 0 ? nullptr : newest;
}

ZEMnamespace* obtainNameSpace(const ZEMstring& name, int32_t* error) {
  const auto lock = orbel::lockDefinitions();
  orbel::setIfWanted(error, 0);
  std::unique_ptr<ZEMnamespace>& nameSpace = nameSpaces().byName[name];
  if (nameSpace) return nameSpace.get();

  nameSpace = std::make_unique<ZEMnamespace>(name);
  std::vector<ZEMstring>& searchList = nameSpaces().nameSpaceSearchList;
  if (!name.empty() && !contains(searchList, name.view())) {
    searchList.push_back(name);
    nameSpaceTotal().add(1);
  }
  return nameSpace.get();
}

ZEMnamespace* lookupNameSpace(const ZEMstring& name, int32_t* error) {
  const auto lock = orbel::lockDefinitions();
  const auto entry = nameSpaces().byName.find(name);
  const bool found = entry != nameSpaces().byName.end();
  orbel::setIfWanted(error, found ? 0 : ZEM_NO_SUCH_NAME_SPACE);
  return found ? entry->second.get() : nullptr;
}

ZEMclass* findClass(const ZEMstring& className, uint32_t version, const ZEMstring* nameSpace) {
  const auto lock = orbel::lockDefinitions();
  if (nameSpace && !nameSpace->empty()) return findClassIn(*nameSpace, className, version);
  for (const ZEMstring& listed : nameSpaces().nameSpaceSearchList) {
    if (ZEMclass* record = findClassIn(listed, className, version)) return record;
  }
  return nullptr;
}

int32_t setNameSpaceSearchList(const ZEMarray& list) {
  std::vector<ZEMstring> names;
  for (ARRAY_SUBSCRIPT_t i = 0; const ZEMtype* element = list->find(i); ++i) {
    if (!element->isString()) return -1;
    names.push_back(element->asString());
  }
  if (!contains(names, "Standard")) return kSearchListLacksStandard;
  const auto lock = orbel::lockDefinitions();
  nameSpaces().nameSpaceSearchList = std::move(names);
  return 0;
}

void releaseNameSpaces() {
  const auto lock = orbel::lockDefinitions();
  nameSpaces().byName.clear();
}
