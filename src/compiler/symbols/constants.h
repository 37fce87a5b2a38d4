#pragma once

// The file's constant table, which holds each distinct value once.

#include <cstdint>

#include "compiler/symbols/Symbol.h"
#include "types/values/ZEMarray.h"

/// Gives the value's subscript. Strings hold their bytes, with the source's escapes already resolved.
/// The only containers are the predefined empty ones. The first value beyond the limit is a fatal error
/// at the place given, by default the place being read, after which the source is read no further.
uint32_t addConstant(const ZEMtype& value, const ParseLocation& place = {});

const ZEMtype& constantAt(uint32_t subscript);
const ZEMarray& constantValues();

namespace orbel {

/// The nameless symbol, defined in no scope, that stands for the value in the table.
ConstSymbol* literalSymbol(const ZEMtype& value, const ParseLocation& place = {});

/// Caps the table for an output that addresses constants by a narrow index, so that a file holding
/// more is refused where it passes the cap rather than once its whole body has been compiled.
void limitConstants(size_t most);

/// Also lifts the limit.
void clearConstants();

}  // namespace orbel
