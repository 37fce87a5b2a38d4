#pragma once

// The road from a destination to an object. A destination is the name of a service or an OID. An OID leads
// to its local object, unless it is forwarded: then a gateway object gets the whole invocation as the four
// arguments of its forwarding method. A remote OID is forwarded through the gateway of its route.

#include <cstdint>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMtype.h"

class ZEMthread;

/// Gives the status of the object's performCall, or ZEM_UNDELIVERABLE after raising an exception in
/// `sender`. The sender is the running thread, an identity or null. A gateway gets [destination, method,
/// arguments, `replyTo` or else the sender's object]; when it cannot encode them for its peer, the status
/// is ZEM_UNENCODABLE and the exception "cannotEncode".
int32_t deliverInvocation(ZEMthread* sender, const ZEMstring& method, uint32_t hash, uint32_t argc,
                          const ZEMarray& argv, const ZEMtype& destination, const ZEMtype* replyTo);

/// The same through invokeForThread, so that `sender` waits for the reply. It looks for no route, and a
/// gateway gets [destination, method, argument count, arguments].
int32_t deliverInvocationAndWait(ZEMthread* sender, const ZEMstring& method, uint32_t hash, uint32_t argc,
                                 const ZEMarray& argv, const ZEMtype& destination);

/// ZEMthread::sendMessage with the arguments in an array. The destination must be an OID.
int32_t sendMessageArgv(ZEMthread* thread, const ZEMtype& method, uint32_t hash, const ZEMtype& argv,
                        const ZEMtype& destination, const ZEMtype& replyTo);
