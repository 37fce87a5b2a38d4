#pragma once

#include <cstdint>

#include "zem/objects/ZEMinvocation.h"
#include "zem/objects/ZEMobject.h"

/// The first alternative along the object's search order that takes the call, whose invocation it counts.
/// `classIndex`, which may be null, receives the level that supplied it. A miss is logged and gives null.
ZEMinvocationData* findMethod(const ZEMobject* object, uint32_t* classIndex, const ZEMinvocation& call);

namespace orbel {

/// findMethod without the counting.
ZEMinvocationData* matchMethod(const ZEMobject* object, uint32_t* classIndex, const ZEMinvocation& call);

}  // namespace orbel
