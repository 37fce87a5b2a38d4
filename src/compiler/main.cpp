#include <csignal>

#include "compiler/driver.h"
#include "types/encoding/ZEMencode.h"
#include "types/system/ZEMnlmCatalog.h"
#include "utils/base/staged_file.h"

int main(int argc, char** argv) {
  // A diagnostic that cannot be written, to a pipe that nobody reads, must not end the compiler before
  // it has dealt with its output.
  std::signal(SIGPIPE, SIG_IGN);
  // A compiler that is stopped leaves no half-written file behind.
  orbel::removeStagedFilesOnSignals();
  ZEMsetMessageDefaults("qal2", nullptr);
  ZEMsetOIDDecoder(ZEMoid::decodeOID);
  return orbel::runCompiler({argv, argv + argc});
}
