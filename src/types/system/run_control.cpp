#include "types/system/run_control.h"

#include "utils/base/compiler_hints.h"

ORBEL_INIT_EARLY(kInitRunControl) orbel::Immortal<orbel::RunControlVariables> orbel::runControl;
