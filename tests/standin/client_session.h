#pragma once

#include <atomic>
#include <memory>
#include <stop_token>

#include "zem/net/ZEMioDescriptor.h"

namespace standin {

/// Negotiates with a client and delivers its envelopes, on the calling thread, until the connection ends,
/// setting `negotiated` once the client has proved its keys and holds its place. Once the environment is
/// stopping it reads no more, but still sends until `dismissal` is requested; a dismissal before the
/// negotiation ends it at once.
void serveClient(std::unique_ptr<ZEMioDescriptor> socket, std::stop_token dismissal,
                 std::atomic<bool>& negotiated);

}  // namespace standin
