#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/environment.h"
#include "types/values/printing.h"

namespace orbel::test {

/// An environment with one kernel thread, whose methods leave a journal.
class Recording : public testing::Test {
 protected:
  template <typename... Pieces>
  void note(const Pieces&... pieces) {
    std::ostringstream line;
    (line << ... << pieces);
    journal.push_back(line.str());
  }

  /// A body that notes its method's name and its arguments, and exits.
  Body noting(const char* prefix = "") {
    return [this, prefix](ZEMthread* t) {
      std::ostringstream line;
      line << prefix << t->callStack->thisMethod;
      for (uint32_t i = 0; i < t->callStack->argc.toNumber<uint32_t>(); ++i) line << ' ' << argument(t, i);
      note(line.str());
      t->exitRoutine();
      return 0;
    };
  }

  /// A class that notes its exceptions.
  NativeClass notingClass(const char* name) { return NativeClass(name).method("handleException", noting()); }

  /// Invokes "run", and gives its thread.
  Ref<ZEMthread> start(const ZEMtype& object) {
    return instanceOf(object)->performCall(
        nullptr,
        {.method = "run", .target = object.asOID(), .argv = ZEMarray(), .caller = environment.caller()});
  }

  /// An object whose method "run" takes these steps.
  ZEMtype scripted(std::initializer_list<std::function<void(ZEMthread*)>> steps) {
    return environment.create(notingClass("Script").method("run", inSteps(steps)));
  }

  Environment environment;
  std::vector<std::string> journal;
};

}  // namespace orbel::test

inline void PrintTo(const ZEMtype& value, std::ostream* out) { *out << orbel::Shown{value}; }
