// A program that embeds the runtime: it boots an environment in its own process and runs it until no
// work is left. build.sh compiles it against an installation, with the class module greeter.qal2.
//
//   ./host [boot options] [NAME]
//
// What such a program supplies:
//  - the module list, moduleList and moduleFiles, which modroll writes into modules.cpp from the
//    symbols of the linked module objects;
//  - among those modules, the classes ObjectCreator and CreateObjects, which the boot creates;
//  - any built-in functions of its own that the modules call, here `say`.
//
// It takes no clients: the runtime has no call that accepts them, so vaultd, spawnhost and performCall
// connect to an environment that the stand-in of the source tree runs.

#include <cstdio>
#include <string_view>

#include "zem/boot/boot.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/threads/main_loop.h"

/// say(line): writes the text and a line end on standard output, and gives 0, or -1 when that fails.
/// A native module calls a built-in by its C++ name; the registration lets compiled objects call it too.
int say(ZEMthread*, ZEMtype& result, const ZEMtype& line) {
  bool written = false;
  if (line.isString()) {
    const std::string_view text = line.asString().view();
    written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
              std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  }
  result = written ? 0 : -1;
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(say);

int main(int argc, char** argv) {
  // "-": this program has no rc file. The boot reads the options; the words after them reach
  // CreateObjects. It gives 1 after --help or --version, and -1 after a message on standard error.
  const int32_t booted = ZEMbootSystem("-", argc, argv);
  if (booted != 0) return booted > 0 ? 0 : 1;

  // Runs the create method of CreateObjects, and whatever it starts, until nothing is left to do;
  // 1000 slices of light threads at most between two looks at time events and I/O.
  ZEMmainLoop(1000);
  return 0;
}
