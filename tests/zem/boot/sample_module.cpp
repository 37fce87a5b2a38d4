// The least that a class module can be. The build chooses CLASS_NAME and REGISTRATION.

#include "zem/objects/definition.h"

extern "C" __attribute__((visibility("default"))) void REGISTRATION() {
  ZEMdefineNewClass("Sample", CLASS_NAME, 1, 0, false, nullptr, nullptr, nullptr);
}
