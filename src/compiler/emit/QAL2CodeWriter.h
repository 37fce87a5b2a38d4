#pragma once

#include <unordered_map>

#include "compiler/tree/Step.h"
#include "types/values/ZEMarray.h"

namespace orbel {

/// Translates the steps of a file's bodies into code words, and numbers the cells that they name.
class QAL2CodeWriter {
 public:
  /// The locals get their slots in the order given; with optimisation, temporaries whose values never
  /// meet share slots.
  ZEMarray emitQAL2methodCode(const std::vector<Symbol*>& locals, const Steps& body);

  /// The local that first takes each slot of the last body, in slot order.
  const std::vector<Symbol*>& cells() const { return cells_; }

 private:
  void placeLocals(const std::vector<Symbol*>& locals, const Steps& body);

  void emitStep(const Step& step);
  void emitFunctionCall(const Step& step);
  void emitJump(Opcode opcode, const Step& step);
  void emitInitialization(const Symbol& local, uint32_t type);
  void emitTypeCheck(Symbol* cell, uint32_t type);
  void emitFileName(const ParseLocation& place);

  /// The opcode, then the step's destination, if it has one, and its sources.
  void emitInstruction(Opcode opcode, const Step& step);
  void emitOperands(const Step& step);
  void emit(Opcode opcode) { emit(static_cast<uint32_t>(opcode)); }
  void emit(Symbol* cell) { emit(qal2Dereference(*cell).word); }
  void emit(uint32_t word) { words_.append(word); }

  Operand qal2Dereference(Symbol& cell);
  Operand localSlot(const Symbol& local);

  /// An index that an operand word cannot hold is a fatal error.
  uint16_t narrow(size_t index, const char* what);

  ZEMarray words_;
  std::vector<Symbol*> cells_;
  std::unordered_map<const blockBoundary*, uint32_t> addresses_;
  std::vector<std::pair<size_t, const blockBoundary*>> fixUps_;
  const ParseLocation* place_ = nullptr;
  int32_t globalCount_ = 0;
  bool overflowed_ = false;
};

}  // namespace orbel
