#pragma once

#include "zem/objects/object_names.h"

namespace orbel {

struct ThreadNames {
  MethodName threadTerminated{"threadTerminated"};
  MethodName handleException{"handleException"};
  MethodName reply{"reply"};
  MethodName forwardMethodInvocation{"forwardMethodInvocation"};
};

/// Made on first use, and never destroyed.
const ThreadNames& threadNames();

}  // namespace orbel

/// Interns the names now, rather than in the middle of the first send.
void initThreadNames();
