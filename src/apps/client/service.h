#pragma once

// What vaultd and spawnhost have in common as services: how they start, stop and read requests.

#include <signal.h>

#include <chrono>
#include <optional>

#include "types/values/ZEMtype.h"
#include "zem/net/ZEMapi.h"
#include "zem/net/envelope.h"

/// SIGTERM and SIGINT: sets stopFlag to ZEM_STOP_REQUESTED. A second signal of that kind ends the process.
void onTerminationSignal(int number, siginfo_t* information, void* context);

namespace orbel {

/// The status of a service that never came to serve, and was not asked to stop.
inline constexpr int kExitNotStarted = 4;

inline constexpr char kRegistrationMethod[] = "createTemporaryObject";
inline constexpr char kReplyMethod[] = "reply";
inline constexpr char kStopMethod[] = "stopService";

/// Opens /dev/null on the closed standard streams, and sets up the debug flags and the signal handlers.
void initializeService();

/// Only a stop request cuts the pause short.
void pauseUnlessStopped(std::chrono::seconds length);

/// The next request or reply; none when the connection is lost or a stop has ended the wait. When
/// `abridged` is given, an envelope too large for the memory at hand comes with its long strings as nil
/// and `abridged` set; otherwise such an envelope is none.
std::optional<Envelope> receiveEnvelope(ZEMapi& api, bool* abridged = nullptr);

bool invokes(const Envelope& request, const char* method);

/// Nil for one that is missing, and when the arguments are no array.
const ZEMtype& argumentOf(const Envelope& request, ARRAY_SUBSCRIPT_t index);

}  // namespace orbel
