#include "zem/interpreter/function_lookup.h"

#include <ostream>
#include <string_view>

#include "types/values/ZEMarray.h"
#include "zem/interpreter/trace.h"
#include "zem/objects/ZEMbuiltinNode.h"

namespace orbel {

const ZEMbuiltinNode* findCalledFunction(FunctionName call, const ZEMarray& constants,
                                         std::ostream* complaints) {
  const auto refuse = [complaints](const auto&... pieces) {
    if (complaints != nullptr) ((*complaints << "qal2Interpreter:  ") << ... << pieces) << '\n';
    return nullptr;
  };
  const uint32_t argc = call.argumentCount();
  if (argc > kMaxCallArguments) return refuse("too many arguments to function, argc=", argc);

  const ZEMtype& name = constants[call.constant()];
  if (!name.isString()) return refuse("no QAL2 function name provided: ", Shown{name}, ".");

  const std::string_view text = name.asString().view();
  const ZEMbuiltinNode* builtin = findBuiltinFunction(name.asString());
  if (builtin == nullptr) {
    return refuse("no such QAL2 function: \"", text,
                  "\"; a module's own built-in is registered with ZEM_REGISTER_BUILTIN.");
  }
  if (builtin->argumentCount == argc) return builtin;
  return refuse("argc mismatch for QAL2 function: \"", text, "\".\nargc=", argc, " should be ",
                builtin->argumentCount);
}

}  // namespace orbel
