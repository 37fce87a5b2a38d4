#pragma once

#include <cstdint>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMstring.h"

namespace orbel {

/// The interned name of a method that the runtime invokes itself, with its hash.
struct MethodName {
  explicit MethodName(const char* lastingText);

  const ZEMstring text;
  const uint32_t hash;
};

struct ObjectNames {
  MethodName objectDeleted{"objectDeleted"};
  MethodName objectModified{"objectModified"};
  MethodName create{"create"};
  MethodName destroy{"delete"};
  MethodName destroyAtAllLevels{"deleteYourself"};
  const ZEMarray noArguments;
};

/// Made on first use, and never destroyed.
const ObjectNames& objectNames();

}  // namespace orbel

/// Interns the names now, rather than in the middle of the first send.
void initObjectNames();
