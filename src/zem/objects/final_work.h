#pragma once

#include "types/values/ZEMtype.h"

class ZEMthread;

/// In the shape of a built-in, but not registered: suspends the thread until the environment is asked to
/// stop. There is room for one such thread; a later one takes the place of the earlier.
int waitForFinalWork(ZEMthread* thread, ZEMtype& result);

/// Resumes the thread that waits for the stop. False when none does.
bool runFinalWork();
