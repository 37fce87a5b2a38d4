#pragma once

#include <cstdint>
#include <vector>

#include "zem/interpreter/Program.h"

struct ZEMinvocationData;

namespace orbel {

/// The locals that the instructions may leave holding a value that owns storage, as offsets in bytes, in
/// order; every other local only ever holds nil or a plain number, whatever the values that the code
/// meets, and so needs no release when its frame goes. A local counts as owning unless each instruction
/// that writes it gives a plain number: a start as a plain kind, a comparison, or arithmetic, a move or a
/// negation of plain operands. Plain operands are plain constants and locals, and values that a TYPE_CHECK
/// against a plain kind has passed in the same straight run, as an argument's reading does.
std::vector<uint32_t> localsThatMayOwn(const std::vector<Origin>& instructions,
                                       const ZEMinvocationData& method);

}  // namespace orbel
