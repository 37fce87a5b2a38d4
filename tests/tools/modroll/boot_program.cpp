// A program that carries its class modules by the list that modroll wrote. It boots, runs the first
// objects and tells which of the sample classes exist, one "name=0" or "name=1" to a line.

#include <cstdint>
#include <iostream>

#include "zem/boot/boot.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/definition.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/main_loop.h"

namespace {

int finish(ZEMthread* thread) {
  thread->exitRoutine();
  return 0;
}

/// A class whose create method takes any arguments and ends at once.
void defineBootClass(const char* name) {
  ZEMdefineNewClass("Boot", name, 1, 0, false, nullptr, nullptr, nullptr);
  ZEMdefineNewMethod({"Boot",
                      name,
                      1,
                      "create",
                      UINT32_MAX,
                      0,
                      0,
                      ZEM_INVOKE_QAL2_NATIVE,
                      {finish},
                      nullptr,
                      nullptr,
                      nullptr});
}

}  // namespace

/// The classes that every boot creates an object of.
extern "C" void INIT_DECLARE_boot() {
  defineBootClass("ObjectCreator");
  defineBootClass("CreateObjects");
}

int main(int argc, char** argv) {
  const int32_t booted = ZEMbootSystem("-", argc, argv);
  std::cout << "boot=" << booted << '\n';
  if (booted != 0) return 1;
  ZEMmainLoop(100);
  for (const char* name : {"Linked", "Archived", "Loaded"}) {
    std::cout << name << '=' << (findClass(name, 0) != nullptr) << '\n';
  }
  return 0;
}
