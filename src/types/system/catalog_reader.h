#pragma once

#include <iosfwd>

#include "types/values/ZEMassoc.h"

namespace orbel {

/// Adds the entries of a catalog file (see docs/formats.md) to `table`. Faults are reported on
/// standard error; false when one of them, a token that is too long, stopped the reading.
[[nodiscard]] bool readCatalog(std::istream& file, ZEMassoc& table);

}  // namespace orbel
