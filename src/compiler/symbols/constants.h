#pragma once

// The file's constant table, which holds each distinct value once.

#include <cstdint>

#include "compiler/symbols/Symbol.h"
#include "types/values/ZEMarray.h"

/// Gives the value's subscript. Strings hold their bytes, with the source's escapes already resolved.
/// The only containers are the predefined empty ones.
uint32_t addConstant(const ZEMtype& value);

const ZEMtype& constantAt(uint32_t subscript);
const ZEMarray& constantValues();

namespace orbel {

/// The nameless symbol, defined in no scope, that stands for the value in the table.
ConstSymbol* literalSymbol(const ZEMtype& value);

void clearConstants();

}  // namespace orbel
