#pragma once

// The catalog messages that say why no object of a class could be made.

#include <optional>

#include "types/values/ZEMnlm.h"

class ZEMclass;

namespace orbel {

/// `operation` names the caller.
ZEMnlm noSuchClassMessage(const char* operation, const ZEMstring& nameSpace, const ZEMstring& className,
                          uint32_t version);

/// Resolves the class unless it is resolved. Gives the message "cannotResolve" when that fails.
[[nodiscard]] std::optional<ZEMnlm> resolutionFailure(const char* operation, ZEMclass& record);

}  // namespace orbel
