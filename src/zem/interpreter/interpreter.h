#pragma once

#include "types/values/ZEMtype.h"

class ZEMsliceTimer;
class ZEMthread;

/// Runs one slice of the thread's current frame, whose method has the body `code`: from the saved
/// position to the next built-in call, send, method call, return or exit. -1 means an error, which ends
/// the thread.
int qal2Interpreter(ZEMthread* thread, const ZEMtype& code);

/// The same, and across a call or return whose next frame is interpreted too it goes on with the thread's
/// next slice in the same loop, while `timer`, which times the slice, agrees
/// (ZEMsliceTimer::startsNextSlice).
int qal2Interpreter(ZEMthread* thread, const ZEMtype& code, ZEMsliceTimer& timer);
