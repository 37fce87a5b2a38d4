#pragma once

// What a class module hands to the runtime. A module defines each class with ZEMdefineNewClass, calls
// setStorageDescription, inheritFromClass and resolveLinkages on the record, and then passes each row of
// its method table to ZEMdefineNewMethod. It must finish before objects of those classes run.

#include <cstdint>

#include "types/values/ZEMtype.h"

class ZEMclass;
class ZEMthread;
struct ZEMinvocationData;

/// How a method's implementation is run.
enum ZEMinvocationMode : int32_t {
  ZEM_INVOKE_QAL2_INTERPRET = 1,  ///< code words, run in slices by the interpreter
  ZEM_INVOKE_QAL2_NATIVE = 2,     ///< a resumable function, entered once per slice
  ZEM_INVOKE_NATIVE_THREAD = 3,   ///< a function run to its end on a POSIX thread of its own
  ZEM_INVOKE_DIRECT = 4,          ///< a function run to its end by whoever starts the thread
};

using ZEMnativeMethod = int (*)(ZEMthread*);
using ZEMallocateInstance = void* (*)(const ZEMclass*);
using ZEMfreeInstance = void (*)(const ZEMclass*, void* data);
using ZEMallocateFrame = void* (*)(const ZEMinvocationData*);
using ZEMfreeFrame = void (*)(const ZEMinvocationData*, void* frame);

/// One variable of an instance or a frame. A table of these ends with a row whose name is null.
struct ZEMinstanceVarDescr {
  const char* name;
  uint32_t declaredType;
  uint32_t storageType;
};

/// The body of a method: `code` for ZEM_INVOKE_QAL2_INTERPRET, else `function`. Null means no body.
union ZEMmethodEntry {
  ZEMnativeMethod function;
  ZEMtype* code;
};

/// One row of a method table: one alternative of one method.
struct ZEMmethodDefinition {
  const char* nameSpace;
  const char* className;
  uint32_t version;
  const char* methodName;  ///< not copied: must last as long as the process
  uint32_t signature;      ///< the argument types, as packSignature packs them
  uint32_t anyMask;        ///< the bits of `signature` that a call must match; 0 takes every call
  uint32_t stackSize;      ///< bytes of local frame, 0 for none
  int32_t invocationMode;
  ZEMmethodEntry entry;
  ZEMallocateFrame allocateFrame;  ///< null for defaultAllocateFrame
  ZEMfreeFrame freeFrame;          ///< null for defaultFreeFrame
  const ZEMinstanceVarDescr* frameDescription;
};

/// Defines a class, and its name space if need be. When the class exists already, that record is returned
/// with the error ZEM_ALREADY_DEFINED; version 0 clashes with every version of the name. Null functions
/// stand for defaultAllocateInstance and defaultFreeInstance.
ZEMclass* ZEMdefineNewClass(const ZEMstring& nameSpace, const ZEMstring& className, uint32_t version,
                            uint32_t instanceSize, bool unique, int32_t* error,
                            ZEMallocateInstance allocateInstance, ZEMfreeInstance freeInstance);

/// Adds an alternative in front of the method's earlier ones. Gives 0, ZEM_NO_SUCH_NAME_SPACE,
/// ZEM_NO_SUCH_CLASS, or ZEM_ALREADY_DEFINED for a registration whose storage description the class has
/// refused. The runtime takes over `entry.code`, a value made with `new`, only when the result is 0.
int32_t ZEMdefineNewMethod(const ZEMmethodDefinition& definition);
