#pragma once

#include <cstdint>
#include <memory>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMtype.h"

struct ZEMinvocationData;

/// One activation of a method within a thread.
struct ZEMinvocationFrame final {
  ZEMinvocationFrame(ZEMtype target, ZEMinvocationData* implementation, uint32_t foundLevel,
                     const ZEMstring& name, uint32_t count, ZEMarray arguments);
  ZEMinvocationFrame(const ZEMinvocationFrame&) = delete;
  ZEMinvocationFrame& operator=(const ZEMinvocationFrame&) = delete;

  /// Frees the frames of its callers too, without recursion.
  ~ZEMinvocationFrame();

  /// Each call makes a frame and each return frees one, so frames are kept for reuse (BlockCache.h).
  static void* operator new(size_t size);
  static void operator delete(void* frame);

  ZEMtype thisObject;  ///< the OID through which the method was invoked; nil once `delete` has run
  ZEMtype thisMethod;
  ZEMtype argc;
  ZEMtype argv;

  ZEMinvocationData* const method;
  const uint32_t level;         ///< the inheritance level that supplied the method
  uint32_t programCounter = 0;  ///< where the next slice resumes
  uint32_t stackPointer = 0;    ///< only shown in dumps

  const uint32_t threadStackSize;  ///< in bytes
  void* const threadStack;         ///< the method's locals; null when the size is 0

  std::unique_ptr<ZEMinvocationFrame> callerFrame;
};
