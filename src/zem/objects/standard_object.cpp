#include "zem/objects/standard_object.h"

#include <mutex>

#include "types/values/ZEMset.h"
#include "zem/objects/admission.h"
#include "zem/objects/interned_names.h"
#include "zem/objects/object_export.h"
#include "zem/objects/object_names.h"
#include "zem/threads/MethodTally.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/delivery.h"

namespace {

constexpr const char* kClassName = "Object";
constexpr uint32_t kSignatureOfNoArguments = 0xFFFFFFFF;

const ZEMclass* objectClass = nullptr;

/// The watcher variable, at the level where a send finds the methods of Standard.Object; null when the
/// object has no such level. The object's admission lock guards its value, since a thread that has released
/// its hold still reads it as it ends.
ZEMtype* watcherVariable(const ZEMobjectInstance& object) {
  for (const uint32_t level : object.objectClass->getSearchOrder()) {
    if (object.objectClass->classAt(level) == objectClass) {
      return static_cast<ZEMtype*>(object.instanceData(level));
    }
  }
  return nullptr;
}

/// Calls `change(set, argument)` for each argument of the running method.
template <typename Change>
int changeWatchers(ZEMthread* thread, Change change) {
  ZEMinvocationFrame& frame = *thread->callStack;
  const auto argc = frame.argc.toNumber<uint32_t>();
  ZEMobjectInstance& object = *thread->object();
  ZEMtype& watchers = *watcherVariable(object);
  const std::lock_guard lock(object.admissionLock);
  object.noteWatched();
  if (!watchers.isSet()) watchers.initializeAsType(ZEM_SET);
  for (uint32_t index = 0; index < argc; ++index)
    change(watchers.asSet(), std::as_const(frame.argv())[index]);
  return 0;
}

int addNotifyWhenModified(ZEMthread* thread) {
  return changeWatchers(thread, [thread](ZEMset& watchers, const ZEMtype& watcher) {
    if (watchers->contains(watcher)) return;
    watchers.edit().addAll(watcher);
    thread->noteObjectModified();
  });
}

int removeNotifyWhenModified(ZEMthread* thread) {
  return changeWatchers(thread, [thread](ZEMset& watchers, const ZEMtype& watcher) {
    watchers.edit().remove(watcher);
    thread->noteObjectModified();
  });
}

int deleteOwnObject(ZEMthread* thread) {
  const orbel::MethodName& notice = orbel::objectNames().objectDeleted;
  notifySetMembers(thread, notice.text, orbel::watchersOf(*thread->object()), notice.hash);
  thread->callStack->clearThisObject();
  thread->deletedItsObject = true;
  thread->object()->deleteObject(thread);
  return 0;
}

int setMeta(ZEMthread* thread) {
  ZEMinvocationFrame& frame = *thread->callStack;
  const ZEMtype& meta = std::as_const(frame.argv())[0];
  thread->object()->metaObject.set(meta.isOID() ? &meta.asOID() : nullptr);
  return 0;
}

int deleteYourself(ZEMthread* thread) {
  deleteAtAllLevels(thread->object(), thread->getThisObject().asOID(), thread);
  return 0;
}

/// A method that replies what `ask` says of its object.
template <auto ask>
int answer(ZEMthread* thread) {
  thread->returnReply(ask(*thread->object()));
  return 0;
}

ZEMtype classOf(const ZEMobjectInstance& object) { return orbel::identityOfClass(*object.objectClass); }

ZEMtype grantsOf(const ZEMobjectInstance& object) {
  ZEMtype grants;
  listConcurrencyGrants(&object, grants);
  return grants;
}

ZEMtype variableDescriptionsOf(const ZEMobjectInstance& object) {
  ZEMarray levels;
  for (uint32_t level = 0; level < object.objectClass->tableSize(); ++level) {
    const ZEMclass& record = *object.objectClass->classAt(level);
    ZEMarray description = orbel::identityOfClass(record);
    description.append(record.getAttributes());
    levels.append(description);
  }
  return levels;
}

ZEMtype ticksOf(const ZEMobjectInstance& object) { return static_cast<int64_t>(object.totalTicks.load()); }

ZEMtype methodsOf(const ZEMobjectInstance& object) {
  orbel::SliceTurn::catchUp();
  orbel::MethodTally::ofThisKernelThread().flush();
  ZEMtype methods = ZEMassoc();
  object.objectClass->describeMethods(methods);
  return methods;
}

struct StandardMethod {
  const char* name;
  ZEMinvocationMode mode;
  ZEMnativeMethod body;
};

constexpr StandardMethod kMethods[] = {
    {"create", ZEM_INVOKE_DIRECT, nullptr},
    {"delete", ZEM_INVOKE_DIRECT, deleteOwnObject},
    {"addNotifyWhenModified", ZEM_INVOKE_DIRECT, addNotifyWhenModified},
    {"removeNotifyWhenModified", ZEM_INVOKE_DIRECT, removeNotifyWhenModified},
    {"setMeta", ZEM_INVOKE_DIRECT, setMeta},
    {"deleteYourself", ZEM_INVOKE_DIRECT, deleteYourself},
    {"handleException", ZEM_INVOKE_DIRECT, [](ZEMthread*) { return 0; }},
    {"isOfClass", ZEM_INVOKE_QAL2_NATIVE, answer<classOf>},
    {"listAllowedMethods", ZEM_INVOKE_QAL2_NATIVE, answer<grantsOf>},
    {"describeInstanceVariables", ZEM_INVOKE_QAL2_NATIVE, answer<variableDescriptionsOf>},
    {"extractInstanceVariables", ZEM_INVOKE_QAL2_NATIVE, answer<orbel::variablesOf>},
    {"getTickCount", ZEM_INVOKE_QAL2_NATIVE, answer<ticksOf>},
    {"listMethodData", ZEM_INVOKE_QAL2_NATIVE, answer<methodsOf>},
    {"encodeObject", ZEM_INVOKE_QAL2_NATIVE, encodeObject},
    {"objectImported", ZEM_INVOKE_DIRECT, nullptr},
};

constexpr ZEMinstanceVarDescr kVariables[] = {{"notifyWhenModified", ZEM_SET, ZEM_ANY}, {nullptr, 0, 0}};

}  // namespace

void defineObjectClass() {
  ZEMclass* const record = ZEMdefineNewClass(
      *ZEMinternName(orbel::kStandardNameSpace), *ZEMinternName(kClassName), orbel::kStandardVersion,
      sizeof(ZEMtype), false, nullptr, allocateObjectData, freeObjectData);
  record->setStorageDescription(kVariables);
  record->resolveLinkages();
  for (const StandardMethod& method : kMethods) {
    orbel::defineStandardMethod(kClassName, method.name, method.mode, method.body);
  }
  objectClass = record;
}

void orbel::defineStandardMethod(const char* className, const char* name, ZEMinvocationMode mode,
                                 ZEMnativeMethod body) {
  ZEMdefineNewMethod({kStandardNameSpace,
                      className,
                      kStandardVersion,
                      name,
                      kSignatureOfNoArguments,
                      0,
                      0,
                      mode,
                      {body},
                      nullptr,
                      nullptr,
                      nullptr});
}

void* allocateObjectData(const ZEMclass* /*record*/) { return new ZEMtype; }

void freeObjectData(const ZEMclass* /*record*/, void* data) { delete static_cast<ZEMtype*>(data); }

void notifySetMembers(ZEMthread* thread, const ZEMstring& method, const ZEMtype& members, uint32_t hash) {
  if (!members.isSet()) return;
  const ZEMset snapshot = members.asSet();  // A direct method that is notified may change the original.
  const ZEMarray argv = ZEMarray::of({thread->getThisObject()});
  for (const ZEMtype& member : snapshot) deliverInvocation(thread, method, hash, 1, argv, member, nullptr);
}

void deleteAtAllLevels(ZEMobjectInstance* object, const ZEMoid& target, ZEMthread* caller) {
  const orbel::Ref<ZEMobjectInstance> alive(object);
  const orbel::ObjectNames& names = orbel::objectNames();
  for (uint32_t level = object->objectClass->tableSize(); level-- > 0;) {
    object->performCall(nullptr, {.method = names.destroy.text,
                                  .hash = names.destroy.hash,
                                  .target = target,
                                  .argv = names.noArguments,
                                  .caller = caller,
                                  .level = level,
                                  .classIndex = level});
  }
}

ZEMtype orbel::watchersOf(const ZEMobjectInstance& object) {
  if (!object.mayBeWatched()) return {};
  const ZEMtype* watchers = watcherVariable(object);
  if (!watchers) return {};
  const std::lock_guard lock(object.admissionLock);
  return *watchers;
}

ZEMarray orbel::identityOfClass(const ZEMclass& record) {
  return ZEMarray::of({record.name, record.version, record.nameSpaceName()});
}

ZEMarray orbel::variablesOf(const ZEMobjectInstance& object) {
  ZEMarray levels;
  for (uint32_t level = 0; level < object.objectClass->tableSize(); ++level) {
    levels.append(object.objectClass->classAt(level)->exportInstanceData(object.instanceData(level), false));
  }
  return levels;
}
