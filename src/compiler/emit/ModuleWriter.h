#pragma once

#include "compiler/symbols/Scope.h"
#include "compiler/tree/Step.h"

namespace orbel {

/// A back end. The parser hands it each block as the block ends, and no more after a fatal error, so a
/// writer never sees a faulty program. A writer reports its own failures as fatal errors; the driver
/// checks the output stream, and after any fatal error leaves what the output's name held untouched. The
/// unused variables of methods and classes are noted for it.
class ModuleWriter {
 public:
  virtual ~ModuleWriter() = default;

  virtual void writeClass(const Scope& scope) = 0;

  /// The scope's variables are complete, and the first step is the boundary that heads the body.
  virtual void writeMethod(const Scope& scope, const Steps& body) = 0;
  virtual void writeFunction(const Scope& scope, const Steps& body) = 0;

  virtual void writeAlias(const Scope& scope) = 0;

  /// Called after the parse, for what only the whole file determines.
  virtual void finish() = 0;
};

}  // namespace orbel
