#pragma once

// The log component "qal2". Its TRACE bit logs every instruction, under the QAL2 source's file and line.

#include <span>

#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/interpreter/decoding.h"

class ZEMthread;

namespace orbel {

struct Qal2Component {
  Qal2Component();

  SharedMemoryVariableNode node;
  LogMask mask;
};

extern Immortal<Qal2Component> qal2Component;

}  // namespace orbel

inline constexpr LogMask& qal2_logMask = orbel::qal2Component.value.mask;

namespace orbel {

inline constexpr LogChannel qal2Out{qal2_logMask, stdoutLogManager};
inline constexpr LogChannel qal2Err{qal2_logMask, stderrLogManager};

/// Whether an instruction's record shows its outcome, and so follows it.
bool isTracedAfterwards(Opcode opcode);

/// Writes an instruction's record. `cells` holds the cell of each operand that names one, at that
/// operand's index; `jumped` is the outcome of JUMP_ITERATOR.
void traceInstruction(const ZEMthread& thread, const DecodedInstruction& decoded,
                      std::span<ZEMtype* const> cells, bool jumped);

}  // namespace orbel
