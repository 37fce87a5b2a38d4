#pragma once

#include <string>

#include "standin/failure.h"

namespace standin {

/// Accepts clients at `address` from the main loop, which therefore runs until it is stopped. Prints
/// "listening on" and the address that was bound, so that port 0 can be used.
[[nodiscard]] Failure listenOn(const std::string& address);

/// After the main loop: writes what is queued for the clients, disconnects them and stops listening.
void closeListeners();

}  // namespace standin
