#include "zem/objects/class_messages.h"

#include "zem/objects/ZEMclass.h"

namespace orbel {
namespace {

constexpr char kDomain[] = "zem";

}  // namespace

ZEMnlm noSuchClassMessage(const char* operation, const ZEMstring& nameSpace, const ZEMstring& className,
                          uint32_t version) {
  return ZEMnlm("$1: no such class: $2.$3($4)", {operation, nameSpace, className, version}, "noSuchClass",
                kDomain);
}

std::optional<ZEMnlm> resolutionFailure(const char* operation, ZEMclass& record) {
  if (record.isResolved()) return std::nullopt;
  ZEMstring baseName;
  uint32_t baseVersion = 0;
  if (record.resolveLinkages(&baseName, &baseVersion) == 0) return std::nullopt;
  return ZEMnlm("$1: cannot resolve class: $2($3) inherited by $4.$5($6)",
                {operation, baseName, baseVersion, record.nameSpaceName(), record.name, record.version},
                "cannotResolve", kDomain);
}

}  // namespace orbel
