// recview writes binary log records as text lines. Each input is viewed as soon as it is named, so that
// "-v" counts the inputs named after it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/common/CommandLine.h"
#include "tools/recview/ReadBinaryLog.h"
#include "utils/base/staged_file.h"
#include "utils/logging/LogManager.h"

namespace orbel {
namespace {

struct Viewing {
  bool verbose = false;
  bool inputGiven = false;
  bool failed = false;
};

/// A damaged or unreadable input ends only itself; one that cannot be opened, or lost output, ends the run.
bool view(Viewing& viewing, const char* name) {
  viewing.inputGiven = true;
  const int descriptor = openFileByName(name, kOpenRead);
  if (descriptor < 0) {
    std::fprintf(stderr, "exit due to failure to open %s: %s\n", name, std::strerror(errno));
    return false;
  }
  const int32_t result = processBinaryLogFile(descriptor, name, viewing.verbose);
  if (result < 0) viewing.failed = true;
  // Output that cannot be written ends the run.
  return result != ReadBinaryLog::kOutputLost;
}

bool showUsage(Viewing&, CommandLine& words) {
  std::fprintf(stderr,
               "usage: %s [-v] [{[-f] fileName} ...]\n"
               "  If no file specified, reads from stdin\n"
               "  Default is to automatically infer format\n",
               words.program());
  return false;
}

constexpr Option<Viewing> kOptions[] = {
    {{"-h", "-help", "--help"}, 0, showUsage},
    {{"-v"},
     0,
     [](Viewing& viewing, CommandLine&) {
       viewing.verbose = true;
       return true;
     }},
    {{"-f"}, 1, [](Viewing& viewing, CommandLine& words) { return view(viewing, words.take()); }},
};

}  // namespace
}  // namespace orbel

int main(int argc, char** argv) {
  orbel::failWritesPastSizeLimit();
  LogManager::processCommandLine(logSubsystemSettings, argc, argv, &argc, argv);
  orbel::CommandLine words(argc, argv);
  orbel::Viewing viewing;
  if (!words.apply(orbel::kOptions, viewing, orbel::view)) return EXIT_FAILURE;
  if (!viewing.inputGiven && processBinaryLogFile(STDIN_FILENO, "--stdin", viewing.verbose) < 0)
    viewing.failed = true;
  return viewing.failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
