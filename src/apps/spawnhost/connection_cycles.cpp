#include "apps/spawnhost/connection_cycles.h"

#include "apps/client/print_line.h"
#include "apps/client/service.h"
#include "apps/spawnhost/service_loop.h"
#include "types/system/debug_flags.h"
#include "types/values/printing.h"

namespace orbel {
namespace {

enum class CycleEnd { NotConnected, NotRegistered, ConnectionLost, Stopped };

/// The reply is not awaited: it arrives as one more method that the service ignores.
bool sendRegistration(ZEMapi& api, const std::string& serviceName) {
  const ZEMtype method(kRegistrationMethod);
  const ZEMarray arguments = ZEMarray::of({"RegisterTemporaryService", ZEMtype(), serviceName, *api.oid});
  printLine(stdout, "ZEMspawnhost: debugFlag=", debugFlag.get(), " method=", Shown{method});
  if (api.performCall(api.connection->remoteServiceOID, method, arguments) != 0) {
    printLine(stderr, "ZEMspawnhost:  could not invoke method ", Shown{method});
    return false;
  }
  if (ZEMdebugging(ZEM_DEBUG_LOG1)) printLine(stdout, "performCall rc=0");
  return true;
}

CycleEnd runCycle(const SpawnSettings& settings, Launcher& launcher) {
  ZEMapi api;
  ZEMapiCreate(api, ZEMassoc(), settings.connectAddress.c_str());
  if (ZEMapiConnect(api, settings.credentials) != 0) {
    printLine(stderr, "ZEMspawnhost:  could not connect to ", settings.connectAddress);
    return CycleEnd::NotConnected;
  }
  if (!sendRegistration(api, settings.serviceName)) return CycleEnd::NotRegistered;
  if (!api.connection || !api.connection->descriptor) {
    printLine(stderr, "ZEMspawnhost: no descriptor");
    return CycleEnd::NotConnected;
  }

  runServiceLoop(api, launcher);
  const unsigned state = stopFlag.get();
  if (state == ZEM_STOP_REQUESTED) return CycleEnd::Stopped;
  printLine(stderr, "ZEMspawnhost: error, rc=", state);
  return CycleEnd::ConnectionLost;
}

void pauseBeforeRetry(int32_t retryConn) {
  printLine(stdout, "sleep: ", retryConn);
  changeStopState(kConnectionLost, ZEM_RUNNING);
  pauseUnlessStopped(std::chrono::seconds(retryConn < 0 ? 1 : retryConn));
}

}  // namespace

bool runConnectionCycles(const SpawnSettings& settings) {
  std::unique_ptr<ExitSignal> exitSignal = ExitSignal::install();
  if (!exitSignal) return false;
  Launcher launcher(std::move(exitSignal));
  CycleEnd end;
  do {
    end = runCycle(settings, launcher);
    if (end == CycleEnd::NotConnected || end == CycleEnd::ConnectionLost)
      pauseBeforeRetry(settings.retryConn);
  } while (settings.retryConn != 0 && !ZEMstopRequested());
  return end == CycleEnd::ConnectionLost || end == CycleEnd::Stopped;
}

}  // namespace orbel
