#pragma once

// Descriptors are opened by URL, through a process-wide list of address schemes. The list starts empty,
// also in a booted environment: a program that opens sockets calls ZEMregisterSocketSchemes first.
//
// An error output may be null, and is written only when the result is null: an errno value, or -1 for an
// unknown scheme or an address that does not resolve.

#include <cstdint>
#include <memory>

#include "types/values/ZEMstring.h"
#include "zem/net/ZEMioDescriptor.h"

/// Receives the whole URL, with its scheme.
using ZEMschemeOpener = std::unique_ptr<ZEMioDescriptor> (*)(const ZEMstring& url, int32_t* error);

/// Makes `opener` serve the URLs that begin with `name`, ahead of all earlier registrations. Always 0.
int ZEMregisterScheme(const char* name, ZEMschemeOpener opener);

/// Registers ZEMopenSocketURL for "tcp:", "udp:" and "raw:", their forms with 4 and 6, and the unix schemes.
void ZEMregisterSocketSchemes();

std::unique_ptr<ZEMioDescriptor> ZEMopenIOobject(const ZEMstring& url, int32_t* error);

/// Resolves the URL and calls openSocket.
std::unique_ptr<ZEMioDescriptor> ZEMopenSocketURL(const ZEMstring& url, int32_t* error);
