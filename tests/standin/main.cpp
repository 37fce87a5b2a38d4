// The least environment program that runs everything: orbel [boot options] RCFILE. See docs/programs.md.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string_view>

#include "standin/Gateway.h"
#include "standin/listeners.h"
#include "standin/rc_file.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/boot/boot.h"
#include "zem/boot/module_list.h"
#include "zem/net/schemes.h"
#include "zem/objects/ZEMclass.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/lifecycle.h"
#include "zem/threads/main_loop.h"

namespace {

constexpr uint32_t kSlicesPerTurn = 20000;

std::atomic<bool> rcFileFailed{false};

/// The boot's object runs the rc file, and the environment ends when that fails. One that a program makes
/// later runs the file that it names, and only its own thread fails.
int createObjects(ZEMthread* thread) {
  static std::atomic<bool> booting{true};
  const bool forTheBoot = booting.exchange(false);
  const ZEMtype& rcFile = thread->callStack->argv()[0];
  if (!rcFile.isString()) {
    ORBEL_LOG(appErr, kLogError, "CreateObjects: the rc file must be named by a string, not ",
              orbel::Shown{rcFile});
  }
  if (!rcFile.isString() || !standin::runRcFile(std::string(rcFile.asString().view()), thread)) {
    if (!forTheBoot) return orbel::kThreadFailed;
    rcFileFailed = true;
    requestShutdown();
  }
  thread->exitRoutine();
  return 0;
}

/// A class without variables or bases, whose one method is `create`.
void defineBootClass(const char* name, ZEMnativeMethod create) {
  constexpr const char* kNameSpace = "Standin";
  ZEMdefineNewClass(ZEMstring(kNameSpace), ZEMstring(name), 0, 0, false, nullptr, nullptr, nullptr);
  ZEMmethodDefinition row{};
  row.nameSpace = kNameSpace;
  row.className = name;
  row.methodName = "create";
  row.invocationMode = ZEM_INVOKE_QAL2_NATIVE;
  row.entry.function = create;
  ZEMdefineNewMethod(row);
}

void defineBootClasses() {
  defineBootClass("ObjectCreator", nullptr);
  defineBootClass("CreateObjects", createObjects);
  standin::Gateway::defineClass();
}

/// The runtime notes every access check on standard output, where it would drown what programs print.
void silenceInfoUnlessLogging(std::span<char*> words) {
  if (std::ranges::any_of(words, [](std::string_view word) { return word.ends_with("enable-log"); })) return;
  app_logMask.set(app_logMask.get() & ~kLogInfo);
}

void printUsage(const char* program) {
  std::cerr << "usage: " << program
            << " [--cpus n] [--multi n] [--noACL] [--noShare] [{-|+}d category ...]"
               " [--smv | --nosmv | --enable-log] [--label text] RCFILE\n"
               "RCFILE is the last word: a file of rc lines, or - for standard input.\n";
}

}  // namespace

const initFP moduleList[] = {defineBootClasses, nullptr};
const char* moduleFiles[] = {nullptr};

int main(int argc, char** argv) {
  const bool asksForHelp = argc >= 2 && std::string_view(argv[1]) == "--help";
  if (argc < 2 || asksForHelp) {
    printUsage(argv[0]);
    return asksForHelp ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  silenceInfoUnlessLogging({argv + 1, argv + argc});
  ZEMregisterSocketSchemes();
  const int32_t booted = ZEMbootSystem(argv[argc - 1], argc, argv);
  if (booted != 0) return booted < 0 ? EXIT_FAILURE : EXIT_SUCCESS;
  ZEMmainLoop(kSlicesPerTurn);
  standin::closeListeners();
  return rcFileFailed ? EXIT_FAILURE : EXIT_SUCCESS;
}
