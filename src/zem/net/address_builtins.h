#pragma once

// The built-in functions on host addresses. Each gives nil for an argument of another type.

#include "types/values/ZEMtype.h"

class ZEMthread;

/// Resolves a name of at most 118 bytes, as IPv6 when it holds a colon and else as IPv4. Gives
/// ["ipv4", 4 bytes], ["ipv6", 16 bytes], or ["?"] for a name that does not resolve.
int lookupAddress(ZEMthread* thread, ZEMtype& result, const ZEMtype& hostName);

/// The dotted text of an int32 whose bytes, as they lie in memory, are an IPv4 address.
int dottedAddress(ZEMthread* thread, ZEMtype& result, const ZEMtype& address);
