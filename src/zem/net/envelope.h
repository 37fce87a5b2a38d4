#pragma once

#include <optional>

#include "types/values/ZEMtype.h"

namespace orbel {

/// One invocation on its way between processes. A reply is an invocation of the method "reply" on the
/// request's from-object. The fields of a received envelope may be of any type.
struct Envelope {
  /// None unless `message` is an array that holds an array where the invocation belongs.
  static std::optional<Envelope> fromMessage(const ZEMtype& message);

  ZEMtype toMessage() const;

  ZEMtype destination;  ///< the name of a service, or an OID
  ZEMtype methodName;
  ZEMtype arguments;
  ZEMtype fromObject;  ///< where the reply goes; nil for none
  ZEMtype context;
  ZEMtype userName;
};

}  // namespace orbel
