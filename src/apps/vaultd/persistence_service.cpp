#include "apps/vaultd/persistence_service.h"

#include "apps/client/service.h"
#include "apps/vaultd/requests.h"
#include "types/system/run_control.h"
#include "utils/logging/log.h"

namespace orbel {
namespace {

constexpr int kConnectAttempts = 3;
constexpr std::chrono::seconds kPauseBetweenAttempts(3);

bool connect(ZEMapi& api, const VaultSettings& settings) {
  const ZEMassoc acl = ZEMapiMakeACL(ZEMstring("defaultUser"));
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    if (attempt > 1) pauseUnlessStopped(kPauseBetweenAttempts);
    if (ZEMstopRequested()) return false;
    ZEMapiCreate(api, acl, settings.serviceAddress.c_str());
    if (ZEMapiConnect(api, settings.credentials) == 0) return true;
    ZEMapiDisconnect(api);
  }
  ORBEL_LOG(appErr, kLogError, "ZEMvaultd:  could not connect to addr=\"", settings.serviceAddress,
            "\" after attempts=", kConnectAttempts);
  return false;
}

/// A nil destination fails here, whereas performCall would send nothing and report success.
bool invoke(ZEMapi& api, const ZEMtype& destination, const char* method, const ZEMarray& arguments) {
  if (!destination.isNil() && api.performCall(destination, method, arguments) == 0) return true;
  ORBEL_LOG(appErr, kLogError, "ZEMvaultd:  could not invoke method=\"", method, "\"");
  return false;
}

bool registerWithEnvironment(ZEMapi& api, const VaultSettings& settings) {
  const ZEMarray arguments = ZEMarray::of({"PersistenceTemporaryService", ZEMtype(), settings.serviceName,
                                           *api.oid, settings.pagerName, settings.serviceName});
  if (!invoke(api, api.connection->remoteServiceOID, kRegistrationMethod, arguments)) return false;
  while (const std::optional<Envelope> envelope = receiveEnvelope(api)) {
    if (invokes(*envelope, kReplyMethod)) return true;
  }
  ORBEL_LOG(appErr, kLogError, "ZEMvaultd:  could not retrieve registration oid");
  return false;
}

bool announceToPager(ZEMapi& api, const VaultSettings& settings) {
  return invoke(api, settings.pagerName, "databaseConnected", ZEMarray::of({settings.serviceName}));
}

}  // namespace

bool runPersistenceService(const VaultSettings& settings) {
  std::optional<ObjectDatabase> database = ObjectDatabase::open(settings.databaseFile);
  if (!database) {
    ORBEL_LOG(appErr, kLogError, "ZEMvaultd: could not open database=\"", settings.databaseFile, "\"");
    return false;
  }
  ZEMapi api;
  if (!connect(api, settings) || !registerWithEnvironment(api, settings) || !announceToPager(api, settings)) {
    return false;
  }

  const ServiceEnd end = serveRequests(api, *database);
  ZEMapiDisconnect(api);
  ORBEL_LOG(appErr, kLogInfo, "closing database");
  database.reset();
  if (end != ServiceEnd::StopServiceInvoked && !ZEMstopRequested()) {
    ORBEL_LOG(appErr, kLogError, "ZEMvaultd: error, rc=", static_cast<int32_t>(end));
  }
  return end != ServiceEnd::DatabaseLost;
}

}  // namespace orbel
