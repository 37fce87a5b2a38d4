#pragma once

#include <string>

#include "types/values/ZEMtype.h"

namespace orbel {

struct VaultSettings {
  std::string pagerName = "/ObjectPager";
  std::string serviceName = "/PersistentObjectDatabase";
  std::string serviceAddress;
  std::string databaseFile = "orbelObjects.zdb";
  ZEMtype credentials;
};

/// Opens the database, connects, registers, tells the pager, and serves until it is stopped or the
/// connection is lost. False when it did not come to serve, or when the database could not be opened again
/// after it failed.
[[nodiscard]] bool runPersistenceService(const VaultSettings& settings);

}  // namespace orbel
