#pragma once

#include <cstdint>

/// Runs the environment until it has nothing left to do or is stopped. After a stop request it runs the
/// final work and ends the kernel workers. It may be called again, and always gives 0.
///
/// A stop lets the runnable threads run dry, but does not wait for time events or I/O. A stop by signal
/// gives them one second for that, unless a thread was waiting to do final work.
int32_t ZEMmainLoop(uint32_t slicesPerTurn);

/// One run of turns, each of which acts on a stop request, runs slices, delivers time events and waits for
/// I/O. It ends when no thread is runnable or running and no event is awaited.
void runEventLoop(uint32_t slicesPerTurn);

/// Asks the main loop to stop, from any kernel thread.
void requestShutdown();
