#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "zem/objects/ZEMinvocation.h"
#include "zem/objects/ZEMobject.h"

/// The first alternative along the object's search order that takes the call, whose invocation it counts.
/// `classIndex`, which may be null, receives the level that supplied it. A miss is logged and gives null.
ZEMinvocationData* findMethod(const ZEMobject* object, uint32_t* classIndex, const ZEMinvocation& call);

namespace orbel {

/// findMethod without the counting.
ZEMinvocationData* matchMethod(const ZEMobject* object, uint32_t* classIndex, const ZEMinvocation& call);
/// matchMethod without the report of a miss.
ZEMinvocationData* matchMethodQuietly(const ZEMobject* object, uint32_t* classIndex,
                                      const ZEMinvocation& call);

}  // namespace orbel

namespace orbel {

/// Tells the caches of found methods that a class's methods, alternatives or search order have changed,
/// or that a class has gone. Whoever changes them calls it afterwards.
void noteMethodsChanged();

/// Raised by every change that could make a remembered lookup wrong: a lookup remembered under one value
/// holds while methodsVersion gives it.
inline std::atomic<uint64_t> currentMethodsVersion{1};
inline uint64_t methodsVersion() { return currentMethodsVersion.load(std::memory_order_acquire); }

/// What an object's own method, called by name with arguments of given kinds, resolves to.
struct OwnMethod {
  ZEMinvocationData* method = nullptr;
  uint32_t level = 0;
  /// The name as this kernel thread's own copy, which lasts until its next call of this function. Were
  /// frames to share the caller's constant, kernel threads that run the same code would take turns at
  /// its reference count.
  const ZEMstring* name = nullptr;
};

/// matchMethod along the whole search order of the object's class, remembered for the next calls of the
/// same name with the same kinds of arguments on this kernel thread. `argv` holds the arguments when
/// there are more than `arguments` shows. A miss is logged and gives a null method.
OwnMethod matchOwnMethod(const ZEMobject* object, const ZEMoid& target, const ZEMstring& method,
                         uint32_t hash, std::span<const ZEMtype> arguments, const ZEMarray& argv);

}  // namespace orbel
