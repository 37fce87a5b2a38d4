#pragma once

#include "types/values/ZEMtype.h"

class ZEMthread;

/// Runs one slice of the thread's current frame, whose method has the body `code`: from the saved
/// position to the next built-in call, send, method call, return or exit. -1 means an error, which ends
/// the thread.
int qal2Interpreter(ZEMthread* thread, const ZEMtype& code);
