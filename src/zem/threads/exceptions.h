#pragma once

// An exception of the language is a send of "handleException" to the object on which a thread runs; the
// thread itself goes on. Each function is for the code that the thread is running, and gives the status of
// that send. A null thread, an identity, and a thread that is already raising raise nothing and give
// ZEM_UNDELIVERABLE.

#include <cstdint>
#include <new>
#include <stdexcept>

#include "types/operators/bad_type.h"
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

namespace orbel {

/// Holds the thread's raisingException for a scope, however that is left, so that a failure of what is
/// done there raises nothing in the thread.
class Raising {
 public:
  explicit Raising(ZEMthread& thread);
  ~Raising();
  Raising(const Raising&) = delete;
  Raising& operator=(const Raising&) = delete;

 private:
  ZEMthread& thread_;
};

/// Keeps the file and line of a function block that a failure leaves, unless a function that it called has
/// kept its own: the slice of the method that called the function notes the place of the call as it is left.
void noteFailedFunctionLine(const char* file, uint32_t line);

/// Ends a run of language code that threw: the thread raises the failure's exception, with its report, and
/// the result is the status of a failed slice.
int32_t failLanguageCode(ZEMthread* thread, const ThreadFailure& failure);

/// Runs language code of `thread`, a slice or a direct call, and gives what that gives. A bad pair, or an
/// allocation that fails, ends the run where it happens, and the thread raises "badType" or "noMemory" as
/// it ends; the destructors on the way have let go of what the code held. Whoever runs the code then ends
/// the thread as after any failed slice.
template <class Code>
int32_t runLanguageCode(ZEMthread* thread, Code&& code) {
  try {
    const LanguageCode marked;
    return code();
  } catch (const ThreadFailure& failure) {
    return failLanguageCode(thread, failure);
  } catch (const std::bad_alloc&) {
    return failLanguageCode(thread, ThreadFailure("noMemory"));
  } catch (const std::length_error&) {
    return failLanguageCode(thread, ThreadFailure("noMemory"));
  }
}

}  // namespace orbel
