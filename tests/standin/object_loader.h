#pragma once

#include "standin/failure.h"
#include "types/values/ZEMtype.h"

namespace standin {

/// Defines the classes and methods of a compiled object, given as the bytes of its file. One that is cut
/// or damaged defines nothing.
[[nodiscard]] Failure loadCompiledObject(const ZEMstring& bytes);

}  // namespace standin
