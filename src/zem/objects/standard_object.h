#pragma once

// The class Standard.Object, the usual root of the language's classes. Its one variable is the set of
// watchers, which are told when the object is modified or deleted.

#include <cstdint>

#include "zem/objects/ZEMobjectInstance.h"

/// Defines the class and its methods. The boot calls it once.
void defineObjectClass();

void* allocateObjectData(const ZEMclass* record);
void freeObjectData(const ZEMclass* record, void* data);

/// Sends the method, with the thread's object as its argument, to each member. Does nothing unless
/// `members` is a set.
void notifySetMembers(ZEMthread* thread, const ZEMstring& method, const ZEMtype& members, uint32_t hash = 0);

/// Invokes each level's own "delete", the most derived first.
void deleteAtAllLevels(ZEMobjectInstance* object, const ZEMoid& target, ZEMthread* caller);

namespace orbel {

/// Where the runtime's own classes, Object and Thread, are defined.
inline constexpr const char* kStandardNameSpace = "Standard";
inline constexpr uint32_t kStandardVersion = 1;

/// Gives one of those classes a method that takes every call and has no locals. The texts are not copied.
void defineStandardMethod(const char* className, const char* name, ZEMinvocationMode mode,
                          ZEMnativeMethod body);

/// A copy of the object's watchers; nil when it never had any or does not inherit from Standard.Object.
ZEMtype watchersOf(const ZEMobjectInstance& object);

/// [class name, version, name space].
ZEMarray identityOfClass(const ZEMclass& record);

/// One array of variables per inheritance level.
ZEMarray variablesOf(const ZEMobjectInstance& object);

}  // namespace orbel
