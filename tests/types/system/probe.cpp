// Shows the system services to test_services.py: "probe busy", "probe interfaces", "probe date SECONDS".

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "types/system/dates.h"
#include "types/system/debug_flags.h"
#include "types/system/network_interfaces.h"
#include "types/values.h"
#include "types/values/printing.h"
#include "utils/base/handled_signals.h"
#include "utils/logging/log.h"

namespace {

void logAndAllocate() {
  for (int round = 0; !ZEMstopRequested(); ++round) {
    const ZEMtype value = ZEMarray::of({round, std::string(round % 2000, 'x')});
    if (round % 100 == 0) ORBEL_LOG(appErr, kLogInfo, "round ", value[0]);
  }
}

/// Works until it is asked to stop, and then waits to be ended.
void runBusy() {
  ZEMinitDebugInfo("");
  std::vector<std::jthread> workers;
  {
    const ZEMhandledSignalsBlocked blocked;
    for (int i = 0; i < 2; ++i) workers.emplace_back(logAndAllocate);
  }
  std::cout << "ready" << std::endl;
  logAndAllocate();
  workers.clear();
  std::cout << "state " << stopFlag.get() << std::endl;
  std::this_thread::sleep_for(std::chrono::minutes(5));
}

void showInterfaces() {
  ZEMtype interfaces;
  ZEMlistInterfaces(interfaces);
  for (const auto& interface : interfaces.asArray()) {
    for (const ZEMassocEntry& entry : interface.value.asAssoc())
      std::cout << entry.key << '=' << entry.value << ' ';
    std::cout << '\n';
  }
}

void showDate(uint32_t seconds, int mode) {
  ZEMtype fields, iso, text, parsed;
  ZEMsecondsToDateFields(fields, seconds, mode);
  ZEMiso8601Date(iso, fields);
  ZEMrfc1123Date(text, fields);
  ZEMparseRFC1123Date(parsed, text);
  std::cout << iso << ' ' << text << ' ' << fields["dayOfYear"] << ' ' << ZEMdateFieldsToSeconds(fields)
            << ' ' << ZEMdateFieldsToSeconds(parsed) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.at(0) == "busy") runBusy();
  if (arguments.at(0) == "interfaces") showInterfaces();
  if (arguments.at(0) == "date") {
    for (const int mode : {0, ZEM_UNIVERSAL_TIME}) showDate(std::stoul(arguments.at(1)), mode);
  }
}
