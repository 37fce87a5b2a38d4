#pragma once

// An exception of the language is a send of "handleException" to the object on which a thread runs; the
// thread itself goes on. Each function is for the code that the thread is running, and gives the status of
// that send. A null thread, an identity, and a thread that is already raising raise nothing and give
// ZEM_UNDELIVERABLE.

#include <cstdint>

#include "types/values/ZEMarray.h"

class ZEMthread;

/// Element 0 of `exception` is its name.
int32_t raiseException(ZEMthread* thread, uint32_t argc, const ZEMarray& exception);

/// Raises [name, method].
int32_t raiseThreadException(ZEMthread* thread, const char* name, const ZEMstring& method);

/// Whether a value with the first tag may be stored in a variable declared with the second. If not, it
/// raises ["badType", valueTag, declaredTag].
bool ZEMokToAssignTypes(uint32_t valueTag, uint32_t declaredTag, ZEMthread* thread);

/// Logs "abort point" after a send to a bad destination: a place for a debugger to stop.
void abortPoint();
