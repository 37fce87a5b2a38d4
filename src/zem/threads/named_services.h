#pragma once

// Objects that can be addressed by name. A service belongs to the object and inheritance level whose code
// registered it, and stays registered when that object is deleted. Safe to use from any kernel thread.

#include <cstddef>
#include <optional>

#include "types/values/ZEMoid.h"
#include "types/values/ZEMtype.h"

class ZEMthread;

/// Built-in: gives 1, 0 when the name is taken, or -1 unless the arguments are a string of at most
/// orbel::kLongestServiceName bytes, an OID and an integer of at most 32 bits.
int registerService(ZEMthread* thread, ZEMtype& result, const ZEMtype& name, const ZEMtype& oid,
                    const ZEMtype& flag);

/// Built-in: gives 1 when the owner has removed the service, else -1. Any OID will do for `oid`.
int unregisterService(ZEMthread* thread, ZEMtype& result, const ZEMtype& name, const ZEMtype& oid);

/// Built-in: gives the service's OID, or nil.
int lookupLocalService(ZEMthread* thread, ZEMtype& result, const ZEMtype& name);

/// Built-in: gives an assoc from name to OID; with a non-zero `filter`, only of those with a non-zero flag.
int listRegisteredServices(ZEMthread* thread, ZEMtype& result, const ZEMtype& filter);

void clearServiceRegistry();

namespace orbel {

/// Names are held for as long as their services, shown in log lines, and may come from other processes.
inline constexpr size_t kLongestServiceName = 511;

std::optional<ZEMoid> findService(const ZEMstring& name);

/// For the host program: a service that no language code can unregister. False when the name is taken or
/// too long.
[[nodiscard]] bool addHostService(const ZEMstring& name, const ZEMoid& oid);

/// Leaves a service that has an owner in place.
void removeHostService(const ZEMstring& name);

}  // namespace orbel
