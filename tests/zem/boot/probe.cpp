// boot_probe RCFILE [ARGUMENT...] boots and prints what became of its arguments, one "name=value" to a line.
//
// Its environment variables:
//   PROBE_OMIT    a boot class to leave undefined
//   PROBE_MODULE  the entry of moduleFiles
//   PROBE_LOAD    paths, separated by blanks, to load after the boot
//   PROBE_LOGINS  pairs of a user and a password, one word to a line, to try after the boot

#include <shadow.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "types/system/debug_flags.h"
#include "types/values.h"
#include "types/values/printing.h"
#include "zem/boot/boot.h"
#include "zem/boot/module_list.h"
#include "zem/boot/module_loader.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/acl.h"
#include "zem/objects/interned_names.h"
#include "zem/objects/users.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/main_loop.h"

extern "C" void INIT_DECLARE_linked();

namespace {

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

int createFirst(ZEMthread* thread) {
  std::cout << "first=" << thread->callStack->argc << ' ' << userKeyOfThread(thread)->name << '\n';
  thread->exitRoutine();
  return 0;
}

int createSecond(ZEMthread* thread) {
  const ZEMtype& argv = thread->callStack->argv();
  std::cout << "rc=" << argv[0] << '\n';
  for (const ZEMassocEntry& entry : argv[1].asAssoc())
    std::cout << entry.key << '=' << entry.value.asString() << '\n';
  thread->exitRoutine();
  return 0;
}

void defineBootClass(const char* name, uint32_t signature, ZEMnativeMethod create) {
  if (setting("PROBE_OMIT") == name) return;
  ZEMdefineNewClass("Probe", name, 1, 0, false, nullptr, nullptr, nullptr);
  ZEMdefineNewMethod({"Probe",
                      name,
                      1,
                      "create",
                      signature,
                      UINT32_MAX,
                      0,
                      ZEM_INVOKE_QAL2_NATIVE,
                      {create},
                      nullptr,
                      nullptr,
                      nullptr});
}

void defineBootClasses() {
  constexpr uint32_t kOneNil = 0x0FFFFFFF;
  constexpr uint32_t kStringAndAssoc = 0x68FFFFFF;
  defineBootClass("ObjectCreator", kOneNil, createFirst);
  defineBootClass("CreateObjects", kStringAndAssoc, createSecond);
}

void loadModules() {
  std::istringstream paths(setting("PROBE_LOAD"));
  for (std::string path; paths >> path;) {
    ZEMtype result;
    ldLoadBuiltin(nullptr, result, path);
    std::cout << path << '=' << result << '\n';
  }
  std::cout << "classes=";
  for (const char* name : {"Linked", "Plain", "Account", "Silent"}) {
    if (findClass(name, 0)) std::cout << name << ' ';
  }
  std::cout << '\n';
}

void tryLogins() {
  std::istringstream lines(setting("PROBE_LOGINS"));
  for (std::string user, password; std::getline(lines, user) && std::getline(lines, password);) {
    std::cout << user << ':' << password << '='
              << (registerUser(ZEMstring(user), ZEMstring(password)) != nullptr) << '\n';
  }
}

}  // namespace

/// The tests' substitute user database answers getspnam, but not this form of it.
extern "C" int getspnam_r(const char* name, spwd*, char*, size_t, spwd** found) {
  *found = getspnam(name);
  return 0;
}

const initFP moduleList[] = {defineBootClasses, INIT_DECLARE_linked, nullptr};
const char* moduleFiles[] = {std::getenv("PROBE_MODULE"), nullptr};

int main(int argc, char** argv) {
  if (argc < 2) return EXIT_FAILURE;
  const char* rcFile = argv[1];
  argv[1] = argv[0];
  const int32_t result = ZEMbootSystem(rcFile, argc - 1, argv + 1);
  std::cout << "boot=" << result << '\n';
  if (result != 0) return EXIT_SUCCESS;

  ZEMmainLoop(100);
  std::cout << "noACL=" << noACL << "\nnoShare=" << noShare << "\nlabel=" << adminProcessLabel.text()
            << "\nstopReason=" << stopReason.text() << '\n';
  loadModules();
  tryLogins();
  return EXIT_SUCCESS;
}
