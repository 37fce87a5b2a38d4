#include "zem/net/envelope.h"

#include "types/values/ZEMarray.h"

namespace orbel {
namespace {

/// Index 1 is never used.
enum MessageIndex : ARRAY_SUBSCRIPT_t { kFormat = 0, kInvocation = 2, kContext = 3, kUserName = 4 };
enum InvocationIndex : ARRAY_SUBSCRIPT_t { kDestination, kMethodName, kArguments, kFromObject };

constexpr int32_t kEnvelopeFormat = 1;

}  // namespace

std::optional<Envelope> Envelope::fromMessage(const ZEMtype& message) {
  if (!message.isArray()) return std::nullopt;
  const ZEMarray& fields = message.asArray();
  if (!fields[kInvocation].isArray()) return std::nullopt;
  const ZEMarray& call = fields[kInvocation].asArray();
  return Envelope{call[kDestination], call[kMethodName], call[kArguments],
                  call[kFromObject],  fields[kContext],  fields[kUserName]};
}

ZEMtype Envelope::toMessage() const {
  ZEMarray fields;
  fields[kFormat] = kEnvelopeFormat;
  fields[kInvocation] = ZEMarray::of({destination, methodName, arguments, fromObject});
  fields[kContext] = context;
  fields[kUserName] = userName;
  return fields;
}

}  // namespace orbel
