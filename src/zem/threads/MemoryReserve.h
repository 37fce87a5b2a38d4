#pragma once

namespace orbel {

/// Address space kept aside from the start for the failure of a thread that has run out of memory. The
/// failure gives it back before it makes anything, so that its report, its exception and its answer can be
/// made even when what holds the rest outlives the thread (a global, or a value that another thread holds).
/// Any kernel thread may call these.
void releaseMemoryReserve();

/// Takes the reserve again, when it is given back and memory allows.
void restoreMemoryReserve();

}  // namespace orbel
