#include "zem/objects/creation.h"

#include <atomic>
#include <iostream>
#include <optional>

#include "types/system/debug_flags.h"
#include "types/values/printing.h"
#include "utils/base/optional_output.h"
#include "utils/logging/log.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/objects/class_messages.h"
#include "zem/objects/object_names.h"

namespace {

/// Null until it is set, which happens once.
constinit std::atomic<const ZEMtype*> objectCreator{nullptr};

/// The creator's call as one inheritance level gets it: only the object's own class sees the arguments.
ZEMinvocation callAtLevel(const ZEMinvocation& call, uint32_t level, uint32_t levels) {
  const bool own = level + 1 == levels;
  return {.method = call.method,
          .hash = call.hash,
          .target = call.target,
          .argc = own ? call.argc : 0,
          .argv = own ? call.argv : orbel::objectNames().noArguments,
          .replyTo = call.replyTo,
          .caller = call.caller,
          .notify = own ? call.notify : nullptr,
          .level = level,
          .classIndex = level};
}

/// Every level is checked before the first is invoked, so a failure leaves no thread behind.
bool invokeAtEveryLevel(ZEMobjectInstance& object, const ZEMinvocation& call) {
  const uint32_t levels = object.objectClass->tableSize();
  for (uint32_t level = 0; level < levels; ++level) {
    if (object.checkCall(callAtLevel(call, level, levels)) == 0) continue;
    ORBEL_LOG(appErr, kLogError, "Create failed at level=", level, ", class=", object.objectClass->name);
    return false;
  }
  for (uint32_t level = 0; level < levels; ++level)
    object.performCall(nullptr, callAtLevel(call, level, levels));
  return true;
}

ZEMtype noSuchClass(const ZEMstring& className, uint32_t version, const ZEMstring* nameSpace) {
  return orbel::noSuchClassMessage("createObjectOfClass", nameSpace ? *nameSpace : ZEMstring("*"), className,
                                   version);
}

/// A class as language code names it.
struct ClassData {
  const ZEMstring* nameSpaceOrNull() const { return nameSpace ? &*nameSpace : nullptr; }

  std::optional<ZEMstring> nameSpace;
  ZEMstring className;
  uint32_t version;
};

/// A class name, or [name space, class name, version].
std::optional<ClassData> readClassData(const ZEMtype& value, orbel::TagSet versionKinds) {
  if (value.isString()) return ClassData{std::nullopt, value.asString(), 0};
  if (!value.isArray()) return std::nullopt;
  const ZEMarray& parts = value.asArray();
  if (!parts[0].isString() || !parts[1].isString() || !versionKinds.contains(parts[2].type))
    return std::nullopt;
  return ClassData{parts[0].asString(), parts[1].asString(), parts[2].toNumber<uint32_t>()};
}

/// Nothing, after an error record, unless all three arguments have the right kind.
std::optional<ClassData> checkCreationArguments(const ZEMtype& classData, const ZEMtype& acl,
                                                const ZEMtype& arguments) {
  std::optional<ClassData> wanted = readClassData(classData, orbel::kIntegerKinds);
  if (!wanted) {
    ORBEL_LOG(appErr, kLogError, "QALcreateObject:  class data invalid - ", classData);
  } else if (!acl.isAssoc()) {
    ORBEL_LOG(appErr, kLogError, "QALcreateObject:  acl not ASSOC, acl=", acl);
  } else if (!arguments.isArray()) {
    ORBEL_LOG(appErr, kLogError, "QALcreateObject:  args not ARRAY");
  } else {
    return wanted;
  }
  return std::nullopt;
}

int32_t setClassMeta(const ZEMtype& classData, const ZEMtype& meta) {
  const std::optional<ClassData> wanted = readClassData(classData, orbel::TagSet(ZEM_INT32));
  if (!wanted) {
    ORBEL_LOG(appErr, kLogError, "QALsetClassMeta:  class data invalid - ", classData);
    return -1;
  }
  ZEMclass* record = findClass(wanted->className, wanted->version, wanted->nameSpaceOrNull());
  if (!record) {
    ORBEL_LOG(appErr, kLogError, "QALsetClassMeta:  no such class ", classData);
    return -1;
  }
  record->metaObject.set(meta.isOID() ? &meta.asOID() : nullptr);
  return 0;
}

}  // namespace

std::unique_ptr<ZEMoid> createObject(ZEMclass* objectClass, const ZEMassoc& acl, uint32_t argc,
                                     const ZEMarray& argv, const ZEMtype* replyTo, ZEMthread* creator,
                                     const ZEMoid* notify, ZEMtype* message) {
  if (const std::optional<ZEMnlm> failure = orbel::resolutionFailure("createObject", *objectClass)) {
    if (ZEMdebugging(ZEM_DEBUG_LOG3)) orbel::setIfWanted(message, *failure);
    return nullptr;
  }
  // A second reference beside the creator's, since a "create" may delete its object.
  const orbel::Ref<ZEMobjectInstance> object(new ZEMobjectInstance(objectClass));
  auto oid = std::make_unique<ZEMoid>(object.get(), acl);
  const orbel::MethodName& create = orbel::objectNames().create;
  const ZEMinvocation call{.method = create.text,
                           .hash = create.hash,
                           .target = *oid,
                           .argc = argc,
                           .argv = argv,
                           .replyTo = replyTo,
                           .caller = creator,
                           .notify = notify};
  if (invokeAtEveryLevel(*object, call)) return oid;
  object->deleteObject(nullptr);
  return nullptr;
}

std::unique_ptr<ZEMoid> createObjectOfClass(uint32_t argc, const ZEMarray& argv, const ZEMassoc& acl,
                                            const ZEMstring& className, const ZEMtype* replyTo,
                                            ZEMthread* creator, const ZEMoid* notify, uint32_t version,
                                            const ZEMstring* nameSpace, ZEMtype* message) {
  if (ZEMclass* record = findClass(className, version, nameSpace)) {
    return createObject(record, acl, argc, argv, replyTo, creator, notify, message);
  }
  const ZEMtype failure = noSuchClass(className, version, nameSpace);
  if (ZEMdebugging(ZEM_DEBUG_LOG2)) std::cerr << failure << '\n';
  orbel::setIfWanted(message, failure);
  return nullptr;
}

std::unique_ptr<ZEMoid> createObjectOfClass(uint32_t argc, const ZEMarray& argv, const ZEMassoc& acl,
                                            const ZEMstring& className, const ZEMstring& userName,
                                            const ZEMstring& password, uint32_t version,
                                            const ZEMstring* nameSpace) {
  if (ZEMclass* record = findClass(className, version, nameSpace)) {
    const ZEMreferenceToData<ZEMthread> creator(new ZEMthread(userName, password));
    return createObject(record, acl, argc, argv, nullptr, creator.storage());
  }
  if (ZEMdebugging(ZEM_DEBUG_LOG3)) std::cerr << noSuchClass(className, version, nameSpace);
  return nullptr;
}

int QALcreateObject(ZEMthread* thread, ZEMtype& result, const ZEMtype& classData, const ZEMtype& acl,
                    const ZEMtype& arguments, const ZEMtype& replyTo, const ZEMtype& notify) {
  const std::optional<ClassData> wanted = checkCreationArguments(classData, acl, arguments);
  if (!wanted) {
    thread->threadErrorCode = -1;
    result = ZEMtype();
    return ZEM_BUILTIN_DONE;
  }
  ZEMtype message;
  const ZEMarray& argv = arguments.asArray();
  const std::unique_ptr<ZEMoid> oid = createObjectOfClass(
      static_cast<uint32_t>(argv.size()), argv, acl.asAssoc(), wanted->className, &replyTo, thread,
      notify.isOID() ? &notify.asOID() : nullptr, wanted->version, wanted->nameSpaceOrNull(), &message);
  result = oid ? ZEMtype(*oid) : message;
  return ZEM_BUILTIN_DONE;
}

int QALsetClassMeta(ZEMthread*, ZEMtype& result, const ZEMtype& classData, const ZEMtype& meta) {
  result = setClassMeta(classData, meta);
  return ZEM_BUILTIN_DONE;
}

const ZEMtype& ZEMgetObjectCreatorOID(const ZEMtype&) {
  const ZEMtype* value = objectCreator.load(std::memory_order_acquire);
  return value ? *value : sharedNilValue;
}

int setObjectCreatorOID(ZEMthread*, ZEMtype& result, const ZEMtype& value) {
  // Storing nil leaves it unset.
  auto copy = value.isNil() ? nullptr : std::make_unique<const ZEMtype>(value);
  const ZEMtype* unset = nullptr;
  const bool stored = objectCreator.compare_exchange_strong(unset, copy.get());
  if (stored) static_cast<void>(copy.release());
  result = stored ? 0 : -1;
  return ZEM_BUILTIN_DONE;
}
