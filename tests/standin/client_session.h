#pragma once

#include <atomic>
#include <memory>
#include <stop_token>

#include "zem/net/ZEMioDescriptor.h"

namespace standin {

/// Where a client stands. One that holds its place is never dropped for another, since it may already have
/// been told that it is in, and one that has been dropped never takes a place; a client moves from
/// `Negotiating` once, to either.
enum class Standing { Negotiating, Placed, Dropped };

/// Moves a negotiating client to `to`; false when it has been placed or dropped already.
bool settle(std::atomic<Standing>& standing, Standing to);

/// Negotiates with a client and delivers its envelopes, on the calling thread, until the connection ends,
/// placing it once it has proved its keys and holds its place, unless it has been dropped. Once the
/// environment is stopping it reads no more, but still sends until `dismissal` is requested; a dismissal
/// before the client is placed drops it, and ends the session at once.
void serveClient(std::unique_ptr<ZEMioDescriptor> socket, std::stop_token dismissal,
                 std::atomic<Standing>& standing);

}  // namespace standin
