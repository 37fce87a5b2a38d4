#include "compiler/symbols/predefined.h"

#include "compiler/symbols/Scope.h"
#include "compiler/symbols/constants.h"

using namespace orbel;

namespace {

struct PredefinedRegister {
  const char* name;
  Register number;
  uint32_t type;
};

constexpr PredefinedRegister kRegisters[] = {
    {"argc", Register::Argc, ZEM_INT32},
    {"argv", Register::Argv, ZEM_ARRAY},
    {"thisMethod", Register::ThisMethod, ZEM_STRING},
    {"threadContext", Register::ThreadContext, ZEM_ASSOC},
    {"threadUserInfo", Register::ThreadUserInfo, ZEM_STRING},
    {"thisObject", Register::ThisObject, ZEM_OID},
    {"fromObject", Register::FromObject, ZEM_ANY},
    {"$replyResult", Register::ReplyResult, ZEM_ANY | kVolatileBit},
    {"threadErrorCode", Register::ThreadErrorCode, ZEM_ANY},
    {"thisThread", Register::ThisThread, ZEM_OID},
    {"ObjectCreator", Register::ObjectCreator, ZEM_OID},
};

}  // namespace

void definePredefinedSymbols() {
  for (const auto& [name, number, type] : kRegisters) {
    defineInScope(currentScope, newSymbol<ThreadSymbol>(name, type, number), TypeModifier::Predefined);
  }
}

void definePredefinedConstants() {
  const std::pair<const char*, ZEMtype> constants[] = {
      {"nil", ZEMtype()},
      {"emptyArray", ZEMtype::ofType(ZEM_ARRAY)},
      {"emptyAssoc", ZEMtype::ofType(ZEM_ASSOC)},
      {"emptySet", ZEMtype::ofType(ZEM_SET)},
      {"false", uint32_t{0}},
      {"true", uint32_t{1}},
  };
  for (const auto& [name, value] : constants) {
    defineInScope(currentScope, newSymbol<ConstSymbol>(name, addConstant(value)));
  }
}
