#include "zem/objects/definition.h"

#include "utils/base/optional_output.h"
#include "zem/objects/ZEMclass.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/interned_names.h"

ZEMclass* ZEMdefineNewClass(const ZEMstring& nameSpace, const ZEMstring& className, uint32_t version,
                            uint32_t instanceSize, bool unique, int32_t* error,
                            ZEMallocateInstance allocateInstance, ZEMfreeInstance freeInstance) {
  const auto lock = orbel::lockDefinitions();
  ZEMnamespace* owner = obtainNameSpace(*ZEMinternName(nameSpace));
  if (ZEMclass* existing = owner->findClass(className, version)) {
    // A further registration begins, which must agree with the variables that the first one left.
    existing->described_ = true;
    existing->registrationRefused_ = false;
    orbel::setIfWanted(error, ZEM_ALREADY_DEFINED);
    return existing;
  }
  auto* record = new ZEMclass(owner, *ZEMinternName(className), version, instanceSize, unique,
                              allocateInstance, freeInstance);
  orbel::setIfWanted(error, owner->addClass(record));
  return record;
}

int32_t ZEMdefineNewMethod(const ZEMmethodDefinition& definition) {
  const auto lock = orbel::lockDefinitions();
  const ZEMnamespace* nameSpace = lookupNameSpace(ZEMstring(definition.nameSpace));
  if (!nameSpace) return ZEM_NO_SUCH_NAME_SPACE;
  ZEMclass* record = nameSpace->findClass(ZEMstring(definition.className), definition.version);
  if (!record) return ZEM_NO_SUCH_CLASS;
  if (record->registrationRefused_) return ZEM_ALREADY_DEFINED;

  auto alternative = std::make_unique<ZEMinvocationData>(definition);
  const ZEMstring& name = *ZEMinternName(definition.methodName);
  if (ZEMmethod* method = record->lookupMethod(name)) {
    method->addAlternative(std::move(alternative));
    return 0;
  }
  return record->addMethod(new ZEMmethod(name, std::move(alternative)));
}
