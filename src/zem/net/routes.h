#pragma once

// Through which gateway object another environment is reached. There is at most one route for each
// birthplace, the three origin words of an OID. Any thread may use the table.

#include <cstdint>
#include <optional>

#include "types/values/ZEMoid.h"

class ZEMthread;

/// Whether the two OIDs have one birthplace, and so one route.
bool ZEMsameBirthplace(const ZEMoid& one, const ZEMoid& other);

/// The gateway for the birthplace of `oid`. A missing route is reported on standard error.
std::optional<ZEMoid> ZEMfindRoute(const ZEMoid& oid);

/// Routes the birthplace of `rmtRoot` through `via` and says so on standard output; -1 when it has a
/// route already or is this process's own. `count` is only stored.
int ZEMaddRoute(const ZEMoid& rmtRoot, const ZEMoid& via, int32_t count);

/// -1 when the birthplace of `oid` has no route.
int ZEMremoveRoute(const ZEMoid& oid);

void ZEMclearRoutes();

/// Built-in: the gateway OID, or nil.
int getGatewayObject(ZEMthread* thread, ZEMtype& result, const ZEMtype& oid);

// Built-ins that a host program may register under names of its choice. The first two give the int32
// status of the operation, and -1 for an argument of the wrong type.
int addRouteBuiltin(ZEMthread* thread, ZEMtype& result, const ZEMtype& rmtRoot, const ZEMtype& via,
                    const ZEMtype& count);
int removeRouteBuiltin(ZEMthread* thread, ZEMtype& result, const ZEMtype& rmtRoot, const ZEMtype& via);

/// Gives an array of every route's remote root.
int listRoutesBuiltin(ZEMthread* thread, ZEMtype& result);
