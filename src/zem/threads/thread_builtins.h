#pragma once

#include "types/values/ZEMtype.h"

class ZEMthread;

/// Ends the slice, and gives the position at which the method resumes.
int yieldSlice(ZEMthread* thread, ZEMtype& result);

/// Gives 0 for the OID of a local object, 1 for any other OID, and -1 for any other value.
int oidIsExternal(ZEMthread* thread, ZEMtype& result, const ZEMtype& value);

/// Gives 1 in a method that was entered by `call`, else 0.
int inCalledMethod(ZEMthread* thread, ZEMtype& result);

/// Asks the environment to stop, and gives the run state that it had.
int ZEMshutdown(ZEMthread* thread, ZEMtype& result);
