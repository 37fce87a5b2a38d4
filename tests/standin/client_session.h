#pragma once

#include <memory>
#include <stop_token>

#include "zem/net/ZEMioDescriptor.h"

namespace standin {

/// Negotiates with a client and delivers its envelopes, on the calling thread, until the connection ends.
/// Once the environment is stopping it reads no more, but still sends until `dismissal` is requested.
void serveClient(std::unique_ptr<ZEMioDescriptor> socket, std::stop_token dismissal);

}  // namespace standin
