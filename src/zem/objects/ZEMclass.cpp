#include "zem/objects/ZEMclass.h"

#include "types/values/ZEMassoc.h"
#include "types/values/ZEMfunctions.h"
#include "types/values/ZEMprofileRecord.h"
#include "zem/objects/InstanceLayout.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/method_lookup.h"

namespace {

ZEM_DEFINE_COUNTER(classTotal);

constexpr char kQualifier = ':';

bool isQualifiedName(std::string_view text, std::string_view className, std::string_view methodName) {
  return text.size() == className.size() + 1 + methodName.size() && text[className.size()] == kQualifier &&
         text.starts_with(className) && text.ends_with(methodName);
}

}  // namespace

ZEMclass::ZEMclass(ZEMnamespace* owner, const ZEMstring& className, uint32_t classVersion, uint32_t dataSize,
                   bool isUnique, ZEMallocateInstance allocate, ZEMfreeInstance release)
    : nameSpace(owner),
      name(className),
      version(classVersion),
      instanceSize(dataSize),
      unique(isUnique),
      allocateInstance_(allocate ? allocate : defaultAllocateInstance),
      freeInstance_(release ? release : defaultFreeInstance),
      layout_(std::make_unique<orbel::InstanceLayout>()) {
  classTotal().add(1);
}

ZEMclass::~ZEMclass() {
  for (const auto& entry : methods_) entry.item->removeReference();
  orbel::noteMethodsChanged();
  classTotal().add(-1U);
}

const ZEMstring& ZEMclass::nameSpaceName() const { return nameSpace->name; }

int32_t ZEMclass::setStorageDescription(const ZEMinstanceVarDescr* table) {
  return adoptAttributes(orbel::attributesOf(table)) ? 0 : -1;
}

int32_t ZEMclass::setStorageDescription(const ZEMarray& triples) {
  const std::optional<ZEMarray> attributes = orbel::attributesOf(triples);
  return attributes && adoptAttributes(*attributes) ? static_cast<int32_t>(attributes->size()) : -1;
}

bool ZEMclass::adoptAttributes(const ZEMarray& attributes) {
  const auto lock = orbel::lockDefinitions();
  if (described_) {
    // The methods that follow would run over instance data of another shape than they were compiled for.
    registrationRefused_ = !layout_->agreesWith(attributes);
    return !registrationRefused_;
  }
  const bool wholeValues = allocateInstance_ == defaultAllocateInstance;
  layout_ = std::make_unique<orbel::InstanceLayout>(attributes, instanceSize, wholeValues);
  described_ = true;
  return true;
}

const ZEMarray& ZEMclass::getAttributes() const { return layout_->attributes(); }

ZEMtype ZEMclass::exportInstanceData(const void* data, bool byName) const {
  return layout_->exportData(data, byName);
}

int32_t ZEMclass::importInstanceData(void* data, const ZEMtype& variables) const {
  if (!variables.isArray() && !variables.isAssoc()) return ZEM_MALFORMED_DATA;
  layout_->importData(data, variables);
  return 0;
}

uint32_t ZEMclass::nextInstanceNumber() {
  instanceCount_.fetch_add(1, std::memory_order_relaxed);
  return instanceNumbers_->fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t ZEMclass::addMethod(ZEMmethod* method) {
  const std::string qualifiedName =
      std::string(name.view()).append(1, kQualifier).append(method->name.view());
  insertMethod(method->name, orbel::shared(method));
  return insertMethod(ZEMstring(qualifiedName), method);
}

int32_t ZEMclass::insertMethod(const ZEMstring& methodKey, ZEMmethod* method) {
  // A method of that name lies on the run from the key's hash, where a walk would meet it.
  if (const auto namesake = methodsByName_.find(methodKey.view()); namesake != methodsByName_.end()) {
    namesake->second->mergeAlternatives(method);
  } else {
    methods_.insert(ZEMhash(methodKey), method);
    methodsByName_.emplace(method->name.view(), method);
  }
  orbel::noteMethodsChanged();
  return 0;
}

ZEMmethod* ZEMclass::lookupMethod(const ZEMstring& methodName, uint32_t hash) const {
  // The walk from the hash meets the method of that name and, for a name qualified by this class, the
  // method that it qualifies; the index finds each at once. Only when both exist does the walk decide.
  const std::string_view text = methodName.view();
  ZEMmethod* const plain = methodNamed(text);
  const bool qualifies =
      text.size() > name.length() && text[name.length()] == kQualifier && text.starts_with(name.view());
  ZEMmethod* const qualified = qualifies ? methodNamed(text.substr(name.length() + 1)) : nullptr;
  if (!plain || !qualified || plain == qualified) return plain ? plain : qualified;
  return methods_.find(hash != 0 ? hash : ZEMhash(methodName), [&](const ZEMmethod& method) {
    return method.name == methodName || isQualifiedName(text, name.view(), method.name.view());
  });
}

ZEMmethod* ZEMclass::methodNamed(std::string_view text) const {
  const auto method = methodsByName_.find(text);
  return method != methodsByName_.end() ? method->second : nullptr;
}

int32_t ZEMclass::describeMethods(ZEMtype& assoc) const {
  for (const auto& entry : methods_) {
    ZEMtype alternatives = ZEMarray();
    entry.item->describeAlternatives(alternatives, 0);
    assoc[entry.item->name] = std::move(alternatives);
  }
  return 0;
}

void* defaultAllocateInstance(const ZEMclass* record) {
  const size_t count = record->instanceSize / sizeof(ZEMtype);
  auto* cells = new ZEMtype[count];
  record->layout_->initialize({cells, count});
  return cells;
}

void defaultFreeInstance(const ZEMclass*, void* data) { delete[] static_cast<ZEMtype*>(data); }
