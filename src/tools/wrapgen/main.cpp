// wrapgen: the interpreter line of scripts that mix rc lines and QAL2 source.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/wrapgen/ScriptWrapper.h"

namespace {

void wrapgenUsage(const char* program) {
  std::fprintf(stderr, R"(usage: %s is used to construct compiled-on-the-fly scripts
written in QAL2 and executed by the Orbel environment.
The first line of a script should look like:
  #!/usr/bin/env wrapgen
The remainder of the script is composed of 2 distinct sections.
The first section is assumed to be text suitable for use as a orbel RC file.
The second section is treated as QAL2 source code.
The orbel RC section can be enclosed within a comment block that begins with:
  /* RC
and ends with:
  END */
This permits the script to be compiled as-is, which can be useful during
during development.
The resulting QAL2 Architecture Neutral Format object will be automatically
loaded as the first step. The RC lines in the script are used to do any
additional setup and create appropriate objects.
The patterns $1, $2, etc. will be substituted with the corresponding command
line arguments.  $* can be used to substitute all arguments without quotes
and $@ will substitute all arguments enclosed in quotes
The beginning of the QAL2 section is automatically inferred by seeing
a %%include directive or start of a class definition.

A trivial script of a single method body can be created by using a line of:
 "// QAL2"
followed by the body of the single method.  It will be invoked with
arguments passed as if by $@
By default, the automatically generated script will be deleted.  It can be retained by setting the environment variable DONT_DELETE_QAL2_SCRIPT to 1.
The environment variable DEBUG_QAL2_SCRIPT can be set to
  the path of a debugger, such as /usr/bin/gdb, to run under the debugger.
)",
               program);
}

void wrapgenVersion(const char* program) {
  std::fprintf(stderr, "%s version %s\nMade by the Orbel maintainers.\n", program, ORBEL_VERSION);
}

/// The environment program that runs rc files, through their first line or under a debugger.
constexpr std::string_view kEnvironmentProgram = "orbel";

/// Whether the program is an executable file in a directory of PATH, as the rc file's first line looks for
/// it.
bool onSearchPath(std::string_view program) {
  struct stat status {};
  const char* const path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/bin:/usr/bin";
  for (;;) {
    const size_t colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    const std::string candidate =
        std::string(directory.empty() ? "." : directory) + '/' + std::string(program);
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

/// Returns only when the process could not be replaced.
void becomeRcFile(const std::string& rcFile) {
  std::vector<const char*> words{rcFile.c_str(), nullptr};
  if (const char* debugger = std::getenv("DEBUG_QAL2_SCRIPT")) {
    words.insert(words.begin(), {debugger, "--args", "orbel"});
  }
  wrapgen::restoreSignalsForExec();
  execv(words[0], const_cast<char**>(words.data()));
  std::perror(words[0]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    wrapgenUsage(argv[0]);
    return EXIT_FAILURE;
  }
  const std::string_view onlyWord = argc == 2 ? argv[1] : "";
  if (onlyWord == "--help" || onlyWord == "--version") {
    (onlyWord == "--help" ? wrapgenUsage : wrapgenVersion)(argv[0]);
    return EXIT_SUCCESS;
  }
  if (!onSearchPath(kEnvironmentProgram)) {
    // Nothing would run the rc file, which then could not remove itself: no file is made.
    std::fprintf(stderr, "%s: %s: not found on PATH\n", argv[0], kEnvironmentProgram.data());
    return EXIT_FAILURE;
  }
  wrapgen::removeTemporaryFilesOnSignals();
  // The wrapper, and with it the source and object files, is gone before the process is replaced.
  const auto rcFile = wrapgen::ScriptWrapper({argv + 1, argv + argc}).wrap();
  if (!rcFile) return EXIT_FAILURE;
  becomeRcFile(*rcFile);
  return EXIT_FAILURE;
}
