#pragma once

// Interpreted methods from hand-written code words, for what the compiler never emits.

#include <cstdint>
#include <vector>

#include "bytecode/instructions.h"
#include "bytecode/operands.h"
#include "support/environment.h"
#include "zem/objects/ZEMclass.h"

namespace orbel::test {

/// One code word, from whatever stands for one.
struct Word {
  Word(uint32_t literal) : value(literal) {}
  Word(Opcode opcode) : value(static_cast<uint32_t>(opcode)) {}
  Word(Operand operand) : value(operand.word) {}
  Word(Register name) : Word(Operand::of(name)) {}
  Word(FunctionName name) : value(name.word) {}

  uint32_t value;
};
using Words = std::vector<Word>;

/// Gives a method new code. It has NativeClass::kCells locals, and one global that is nil.
inline ZEMinvocationData& assemble(NativeClass& owner, const char* name, const Words& words,
                                   const ZEMarray& constants) {
  if (!owner.record()->lookupMethod(ZEMstring(name))) {
    owner.method(name, ZEMnativeMethod{nullptr}, ZEM_INVOKE_QAL2_INTERPRET);
  }
  ZEMinvocationData& method = *owner.record()->lookupMethod(ZEMstring(name))->alternatives;
  ZEMarray code;
  for (const Word word : words) code.append(word.value);
  if (method.entry.code == nullptr) method.entry.code = new ZEMtype;
  *method.entry.code = code;
  method.constants = constants;
  method.globals = ZEMarray::of({ZEMtype()});
  method.hasCodeCache = false;
  method.codeCache.reset();
  return method;
}

}  // namespace orbel::test
