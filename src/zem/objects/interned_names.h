#pragma once

// One shared storage per name of a name space, class or method, so that comparing two names is mostly
// comparing two pointers. Usable from static initialisers and from any thread; entries last for ever.

#include <cstdint>

#include "types/values/ZEMtype.h"

/// While set, a name given as a ZEMstring gets an entry of its own. Set by the boot option "noShare".
extern bool noShare;

const ZEMstring* ZEMinternName(const ZEMstring& name);

/// `text` is not copied and must last as long as the process. A length of -1 has it measured.
const ZEMstring* ZEMinternName(const char* text, int32_t length = -1);
