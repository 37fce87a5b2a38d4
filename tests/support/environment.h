#pragma once

// An environment in the test's own process, with classes whose methods are C++ functions:
//
//   Environment environment;
//   const ZEMtype doubler = environment.create(
//       NativeClass("Doubler").method("twice", replying([](ZEMthread* t) { return argument(t, 0) * 2; })));
//   EXPECT_EQ(environment.ask(doubler, "twice", {21}), 42);
//
// A process has room for one. Link `test_environment zem no_modules`.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>

#include "support/ScratchDirectory.h"
#include "types/values.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/threads/ZEMthread.h"

namespace orbel::test {

using Body = std::function<int(ZEMthread*)>;
using Arguments = std::initializer_list<ZEMtype>;

/// Defines a class in the name space "Test". Every text must be a literal.
class NativeClass {
 public:
  /// Each inheritance level has this many variables, and each frame as many locals; all start nil.
  static constexpr uint32_t kCells = 2;

  /// The class has a `create` without a body. Bases are searched in the order given.
  explicit NativeClass(const char* name, std::initializer_list<const char*> bases = {"Object"});

  /// A method that takes every call. A later one of the same name hides the earlier.
  template <typename Function>
  NativeClass& method(const char* name, Function body, int32_t mode = ZEM_INVOKE_QAL2_NATIVE) {
    if constexpr (std::is_convertible_v<Function, ZEMnativeMethod>) {
      defineMethod(name, body, mode);
    } else {
      defineClosure(name, body, mode);
    }
    return *this;
  }

  ZEMclass* record() const { return record_; }

 private:
  void defineMethod(const char* name, ZEMnativeMethod body, int32_t mode);
  void defineClosure(const char* name, Body body, int32_t mode);

  const char* name_;
  ZEMclass* record_;
};

/// The runtime as the boot leaves it, with INFO logging off, a user of its own and a store key in a
/// directory of its own.
class Environment {
 public:
  static constexpr const char* kUser = "#tester";

  explicit Environment(int32_t kernelThreads = 1, int32_t minimumWork = 0);

  /// Stops and joins the kernel workers.
  ~Environment();

  /// An object that anyone may invoke; nil when the creation fails.
  ZEMtype create(const NativeClass& objectClass, Arguments arguments = {});

  /// Delivers an invocation from the test's user, without a reply-to, and gives its status.
  int32_t send(const ZEMtype& destination, const char* method, Arguments arguments = {});

  /// Sends, runs, and gives the reply; nil when none came.
  ZEMtype ask(const ZEMtype& destination, const char* method, Arguments arguments = {});

  /// Runs the main loop until it ends.
  void run();

  /// The identity on whose behalf the test sends.
  ZEMthread* caller() { return &caller_; }

 private:
  /// Holds the secret that proves stored data the environment's own.
  ScratchDirectory keys_;
  ZEMthread caller_;
  ZEMassoc openACL_;
};

/// A profile counter's value.
uint32_t counter(const char* name);

/// Threads and objects that were made and are not yet freed.
uint32_t liveThreads();
uint32_t liveObjects();

/// Null for an external OID.
ZEMobjectInstance* instanceOf(const ZEMtype& oid);

// For the bodies of methods

inline const ZEMtype& argument(const ZEMthread* thread, uint32_t index) {
  return static_cast<const ZEMtype&>(thread->callStack->argv())[index];
}
inline ZEMtype& variable(ZEMthread* thread, uint32_t index) {
  return static_cast<ZEMtype*>(thread->getInstanceData())[index];
}
inline ZEMtype& local(ZEMthread* thread, uint32_t index) {
  return static_cast<ZEMtype*>(thread->callStack->threadStack)[index];
}

/// A send as compiled code makes it. The second waits for the reply, so the slice must end after it.
int32_t sendFrom(ZEMthread* thread, const ZEMtype& destination, const ZEMtype& method,
                 Arguments arguments = {});
int32_t sendAndWait(ZEMthread* thread, const ZEMtype& destination, const ZEMtype& method,
                    Arguments arguments = {});

/// A body that replies the result of `compute(thread)`.
template <typename Compute>
Body replying(Compute compute) {
  return [compute](ZEMthread* thread) {
    thread->returnReply(compute(thread));
    return 0;
  };
}

/// A body that runs one step per slice, and exits after the last unless that has ended the method. A step
/// may be repeated by setting the position to its number.
Body inSteps(std::initializer_list<std::function<void(ZEMthread*)>> steps);

}  // namespace orbel::test
