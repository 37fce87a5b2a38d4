#pragma once

#include <cstdint>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMoid.h"
#include "zem/objects/ZEMclass.h"

class ZEMthread;

/// As a class index: no restriction.
inline constexpr uint32_t ZEM_ANY_CLASS = UINT32_MAX;

/// A request to run a method on an object. It only refers to its parts, which the caller keeps alive.
struct ZEMinvocation {
  const ZEMstring& method;  ///< a plain name, or "Class:name"
  uint32_t hash = 0;        ///< ZEMhash of the name; 0 has it computed
  const ZEMoid& target;     ///< the OID through which the object is addressed; its ACL decides
  uint32_t argc = 0;
  const ZEMarray& argv;
  uint32_t signature = 0;               ///< the packed argument types; 0 has them computed
  const ZEMtype* replyTo = nullptr;     ///< where the result goes
  ZEMthread* caller = nullptr;          ///< lends its user, context and priority
  const ZEMoid* notify = nullptr;       ///< is sent "threadTerminated" when the method has ended
  uint32_t level = ZEM_LAST_LEVEL;      ///< the level whose search order is followed
  uint32_t classIndex = ZEM_ANY_CLASS;  ///< the one level of that order that may supply the method
};
