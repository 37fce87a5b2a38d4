// Any words are translated, and those that keep the compiler's promises are run too.
#include <algorithm>

#include "support/assembled_method.h"
#include "utils/base/byte_cursor.h"
#include "zem/interpreter/Program.h"

namespace {

using namespace orbel;
using namespace orbel::test;

/// Few enough that doubling a value at every instruction fits in memory.
constexpr size_t kMaxWordsRun = 48;

bool namesRegister(Operand operand, Register name) {
  return operand.kind() == OperandKind::Register && operand.registerName() == name;
}

/// Code may loop or recurse for ever, and may keep a pointer into a container that it then frees. An
/// argument is an element of argv, so that one instruction which names both could store argv into
/// itself; the compiler goes through a temporary there.
bool endsSafely(const DecodedInstruction& decoded) {
  bool namesArgv = false;
  bool namesArgument = false;
  for (size_t i = 0; i < decoded.operands.size(); ++i) {
    const Operand operand{decoded.operands[i]};
    if (decoded.role(i) == OperandRole::Target && operand.word <= decoded.position) return false;
    if (namesRegister(operand, Register::ThisMethod)) return false;
    namesArgv = namesArgv || namesRegister(operand, Register::Argv);
    namesArgument = namesArgument || namesRegister(operand, Register::Argument);
  }
  if (namesArgv && namesArgument) return false;
  return !isElementReference(decoded.opcode()) ||
         Operand{decoded.operands[1]}.kind() == OperandKind::Constant;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Environment& environment = *new Environment;
  static NativeClass subject = NativeClass("Subject").method("leaf", replying([](ZEMthread*) { return 1; }));

  Words words;
  for (ByteCursor in({reinterpret_cast<const char*>(data), size}); in.remaining() >= sizeof(uint32_t);) {
    words.push_back(in.u32());
  }
  const ZEMinvocationData& method =
      assemble(subject, "run", words,
               ZEMarray::of({0, -1, 2.5, int64_t{1} << 40, "leaf", "oidIsExternal", ZEMarray::of({1, "x"}),
                             ZEMassoc(), ZEMset::of({1, 2})}));
  const Program observed(*method.entry.code, method, NativeClass::kCells, Program::Form::Observed);

  if (words.size() > kMaxWordsRun || !std::ranges::all_of(decodeBody(*method.entry.code), endsSafely))
    return 0;
  const ZEMtype object = environment.create(subject);
  environment.ask(object, "run", {3, "argument"});
  instanceOf(object)->deleteObject(nullptr);
  environment.run();
  return 0;
}
