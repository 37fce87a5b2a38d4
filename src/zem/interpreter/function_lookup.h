#pragma once

#include <iosfwd>

#include "bytecode/operands.h"
#include "types/values/ZEMtype.h"

class ZEMbuiltinNode;

namespace orbel {

/// The built-in that a call names, if it exists and takes the call's number of arguments. Otherwise
/// null, with the reason written to `complaints` when that is given.
const ZEMbuiltinNode* findCalledFunction(FunctionName call, const ZEMarray& constants,
                                         std::ostream* complaints = nullptr);

}  // namespace orbel
