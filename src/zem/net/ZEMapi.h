#pragma once

#include <memory>
#include <optional>

#include "types/values/ZEMassoc.h"
#include "types/values/ZEMoid.h"
#include "zem/net/ZEMconnection.h"

/// How a program without an environment of its own takes part in the object system: it has an OID, to which
/// replies can be addressed, and one connection. It is for one thread at a time, from ZEMapiCreate on.
class ZEMapi {
 public:
  /// Sends one invocation: 0 or -1. A nil destination sends nothing and succeeds. A null `fromObject`
  /// stands for the own OID and a nil one asks for no reply; a null `context` stands for the default.
  [[nodiscard]] int performCall(const ZEMtype& target, const ZEMtype& methodName, const ZEMtype& arguments,
                                const ZEMtype* fromObject = nullptr, const ZEMassoc* context = nullptr);

  std::optional<ZEMoid> oid;
  ZEMstring destination;
  std::unique_ptr<ZEMconnection> connection;
  ZEMassoc defaultContext;
  ZEMstring userName;
};

/// An ACL that lets this user invoke everything.
ZEMassoc ZEMapiMakeACL(const ZEMstring& userName);

/// Gives the object a new OID under `acl` and the URL to connect to, and prints both on standard error.
void ZEMapiCreate(ZEMapi& api, const ZEMassoc& acl, const char* destination);

/// Replaces the connection: 0, or the failure of establishConnection. A failed one stays in the object.
[[nodiscard]] int ZEMapiConnect(ZEMapi& api, const ZEMtype& credentials);

/// Ends the object's use, as destroying it does.
void ZEMapiDisconnect(ZEMapi& api);

/// Receives the next envelope, whether reply or request: 0, or -1 also for a message that is no envelope.
/// The last five outputs may be null. The types of the fields are not checked. An envelope too large for
/// the memory at hand gives -1 with the `error` ENOMEM; the outputs then hold it with its long strings
/// as nil, or stay as they were when not even that could be read.
[[nodiscard]] int ZEMapiReceiveResult(ZEMapi& api, ZEMtype* methodName, ZEMtype* arguments,
                                      ZEMtype* fromObject = nullptr, ZEMtype* destination = nullptr,
                                      ZEMtype* context = nullptr, ZEMtype* userName = nullptr,
                                      int32_t* error = nullptr);
