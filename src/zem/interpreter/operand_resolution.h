#pragma once

#include <cstdint>

#include "bytecode/operands.h"
#include "types/values/ZEMtype.h"

class ZEMthread;

/// The cell that an operand word names for the thread's current frame. A constant or global that does
/// not exist is the shared nil. A word that names nothing is reported and gives a nil cell for which
/// orbel::isUnresolved holds. Neither nil may be written, and a global is the caller's to lock.
ZEMtype* ZEMqal2ResolveOperand(ZEMthread* thread, uint32_t refCode);

namespace orbel {

bool isUnresolved(const ZEMtype* cell);

/// Writes "unsupported refCode=" on standard error.
void reportBadOperand(uint32_t refCode);

constexpr bool exists(Register name) { return name <= Register::ObjectCreator; }

constexpr bool isWritable(Register name) { return exists(name) && !isReadOnly(name); }

/// The cell of a register that exists, to be read.
const ZEMtype& registerValue(ZEMthread& thread, Operand operand);

/// The cell of a register that code may write, or null for one that does not exist or is read-only.
ZEMtype* writableRegister(ZEMthread& thread, Operand operand);

/// The cell of a register that exists, for the interpreter, whose programs store only into those that
/// code may write.
ZEMtype& registerCell(ZEMthread& thread, Operand operand);

/// The number of variables that the thread's object has at the current frame's level.
uint32_t instanceCellCount(const ZEMthread& thread);

}  // namespace orbel
