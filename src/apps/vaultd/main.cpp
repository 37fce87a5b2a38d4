// vaultd keeps named objects for an environment. See docs/programs.md.

#include <cstdlib>

#include "apps/client/command_line.h"
#include "apps/client/print_line.h"
#include "apps/client/service.h"
#include "apps/vaultd/persistence_service.h"
#include "types/system/debug_flags.h"

namespace {

using orbel::printLine;
using orbel::VaultSettings;

constexpr std::string_view kProduct = "TELMOR/ORBEL ZEM Persistent Object Database Daemon";

/// For the pager's name so far and one more qualifier together.
constexpr size_t kLongestName = 240;
constexpr int kExitNameTooLong = 2;

enum WordIndex : size_t { kAddress, kDatabaseFile };

int usage(const char* program) {
  const VaultSettings defaults;
  printLine(stderr, "usage:  ", program,
            " [-s] [--name serviceName] [--domain orbelDomain --secret secretPhrase] tcp:addr:port [dbFile=",
            defaults.databaseFile, "]\n",
            "  -s = run as service\n"
            "  --name serviceName = further qualify service name from\n"
            "    default of ",
            defaults.serviceName);
  return orbel::kExitUsage;
}

bool qualifyNames(VaultSettings& settings, const std::string& qualifier) {
  if (settings.pagerName.size() + qualifier.size() > kLongestName) {
    printLine(stderr, "service name too long");
    return false;
  }
  settings.pagerName += '/' + qualifier;
  settings.serviceName += ':' + qualifier;
  return true;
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
  VaultSettings settings;
  bool nameFits = true;
  const auto qualify = [&](char* qualifier) { return nameFits = qualifyNames(settings, qualifier); };
  words = orbel::readOptions(words, settings.credentials, {{"--name", orbel::Option::WithValue, qualify}});
  if (words.empty()) return nameFits ? usage(argv[0]) : kExitNameTooLong;
  if (ZEMdebugging(ZEM_DEBUG_LOG3)) {
    printLine(stderr, kProduct, "\nUsing ", settings.pagerName, " registered as ", settings.serviceName);
  }

  settings.serviceAddress = orbel::prepareToConnect(words[kAddress]);
  if (words.size() > kDatabaseFile) settings.databaseFile = words[kDatabaseFile];
  return orbel::runPersistenceService(settings) || ZEMstopRequested() ? EXIT_SUCCESS : orbel::kExitNotStarted;
}
