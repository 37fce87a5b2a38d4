// spawnhost starts processes for an environment. See docs/programs.md.

#include <cstdlib>

#include "apps/client/command_line.h"
#include "apps/client/print_line.h"
#include "apps/client/service.h"
#include "apps/spawnhost/connection_cycles.h"
#include "types/system/debug_flags.h"

namespace {

using orbel::Option;
using orbel::printLine;

constexpr std::string_view kProduct = "TELMOR/ORBEL ZEM Remote Execution Daemon";
constexpr size_t kLongestName = 127;

int usage(const char* program) {
  printLine(stderr, "usage:  ", program,
            " [-s] [-r interval] [--name Name] [--domain orbelDomain --secret secretPhrase] tcp:addr:port\n"
            "  -s = run as service\n"
            "  -r interval = retry interval for failed connections");
  return orbel::kExitUsage;
}

bool enableDebugCategory(char* category) {
  printLine(stdout, "arg: +d");
  printLine(stdout, "arg: ", category);
  ZEMsetDebugFlag(category, true);
  printLine(stdout, "ZEMdebugFlag=", debugFlag.get());
  return true;
}

orbel::Words readSettings(orbel::Words words, orbel::SpawnSettings& settings) {
  const auto setRetryInterval = [&](char* interval) {
    settings.retryConn = static_cast<int32_t>(std::strtol(interval, nullptr, 0));
    printLine(stdout, "retryConn: ", settings.retryConn);
    return true;
  };
  const auto setName = [&](char* name) {
    settings.serviceName = name;
    return settings.serviceName.size() <= kLongestName;
  };
  return orbel::readOptions(words, settings.credentials,
                            {{"-r", Option::WithValue, setRetryInterval},
                             {"--name", Option::WithValue, setName},
                             {"+d", Option::WithValue, enableDebugCategory}});
}

}  // namespace

int main(int argc, char** argv) {
  orbel::Words words(argv + 1, argv + argc);
  if (orbel::isOnlyWord(words, "--help")) return usage(argv[0]);
  if (orbel::isOnlyWord(words, "--version")) {
    orbel::printVersion(kProduct);
    return orbel::kExitUsage;
  }

  orbel::initializeService();
  orbel::SpawnSettings settings;
  words = readSettings(words, settings);
  if (words.empty()) return usage(argv[0]);
  if (ZEMdebugging(ZEM_DEBUG_LOG3)) printLine(stderr, kProduct, "\nMade by the Orbel maintainers.");

  settings.connectAddress = orbel::prepareToConnect(words.front());
  return orbel::runConnectionCycles(settings) || ZEMstopRequested() ? EXIT_SUCCESS : orbel::kExitNotStarted;
}
