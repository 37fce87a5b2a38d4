#pragma once

class ZEMtype;

/// Makes the result an array with an assoc for each interface and address family: "ifName",
/// "address", "netmask", "loopback", "up", "running", "multicast" and, where the interface has them,
/// "mtu", "broadcast" and "pointToPoint". Returns their number, or -1 when the list cannot be read.
int ZEMlistInterfaces(ZEMtype& result);
