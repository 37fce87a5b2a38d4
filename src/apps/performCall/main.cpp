// performCall invokes one method of a named service. See docs/programs.md.

#include <cstdlib>

#include "apps/client/command_line.h"
#include "apps/client/print_line.h"
#include "types/system/debug_flags.h"
#include "types/values/printing.h"
#include "zem/net/ZEMapi.h"

namespace {

using orbel::printLine;

enum ExitStatus { kExitNotConnected = 2, kExitNotSent = 3, kExitNoAnswer = 255 };
enum WordIndex : size_t { kAddress, kService, kMethod, kFirstArgument };

int usage(const char* program) {
  printLine(stderr, "TELMOR/ORBEL ZEM Method Invoker");
  printLine(stderr, "usage:  ", program,
            " [--domain orbelDomain --secret secretPhrase] tcp:addr:port ServiceName methodName"
            " arg1 arg2 ...");
  return orbel::kExitUsage;
}

/// Whatever arrives first counts as the answer.
int awaitAnswer(ZEMapi& api) {
  ZEMtype method;
  ZEMtype arguments;
  const int result = ZEMapiReceiveResult(api, &method, &arguments);
  if (ZEMdebugging(ZEM_DEBUG_LOG1)) printLine(stdout, "import rc=", result);
  return result == 0 ? EXIT_SUCCESS : kExitNoAnswer;
}

int invoke(const char* program, orbel::Words words, const ZEMtype& credentials, bool wait) {
  const std::string url = orbel::prepareToConnect(words[kAddress]);
  ZEMapi api;
  ZEMapiCreate(api, ZEMassoc(), url.c_str());
  if (ZEMapiConnect(api, credentials) != 0) {
    printLine(stderr, program, ":  could not connect to ", url);
    return kExitNotConnected;
  }

  const ZEMtype method(words[kMethod]);
  ZEMarray arguments;
  for (const char* word : words.subspan(kFirstArgument)) arguments.append(word);
  if (api.performCall(ZEMtype(words[kService]), method, arguments, wait ? nullptr : &sharedNilValue) != 0) {
    printLine(stderr, program, ":  could invoke method ", orbel::Shown{method});
    return kExitNotSent;
  }
  return wait ? awaitAnswer(api) : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  orbel::openClosedStandardStreams();
  ZEMinitDebugInfo();
  ZEMtype credentials;
  bool wait = true;
  const auto doNotWait = [&](char*) {
    wait = false;
    return true;
  };
  const orbel::Words words = orbel::readOptions({argv + 1, argv + argc}, credentials,
                                                {{"--nowait", orbel::Option::Alone, doNotWait}});
  return words.size() < kFirstArgument ? usage(argv[0]) : invoke(argv[0], words, credentials, wait);
}
