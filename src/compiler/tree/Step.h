#pragma once

// A body reaches the writers as a flat list of steps. Every check, conversion, truth test and
// protective copy is already a step of its own, so a writer translates each step by itself into what
// the interpreter does for the instruction named beside it, and decides nothing about the language.
//
// Operands are symbols: variables, temporaries, registers and constants. What a writer may rely on:
// - A cell whose symbol holdsExactNumber() holds that kind from its initial zero on. Whatever is stored
//   into a cell of a static numeric type has exactly that kind.
// - A temporary that isElementReference() is set by a Subscript; every other step reads and writes
//   the element through it. The element is still alive then, with no call or send in between.

#include <cstdint>
#include <vector>

#include "bytecode/instructions.h"
#include "compiler/symbols/Symbol.h"

class blockBoundary;

namespace orbel {

enum class StepKind {
  Boundary,       ///< The place `boundary`. A body starts with one.
  Jump,           ///< JUMP to `boundary`.
  JumpIfZero,     ///< JUMP_ZERO: by the value library's truth test of the source, of any kind.
  JumpIfNotZero,  ///< JUMP_NOT_ZERO.
  ResetIterator,  ///< TYPE_CHECK that the source is a set, then RESET_ITERATOR.
  NextMember,     ///< JUMP_ITERATOR: destination, of type `any`, = the source's next member; or nil and jump.
  NoteLine,       ///< DEBUG_LINE of `location`.
  NoteFile,       ///< DEBUG_FILE of `location`.
  NoteModified,   ///< OBJ_MODIFIED.
  CheckType,      ///< TYPE_CHECK of the source against `type`.
  Initialize,     ///< INIT_AS_TYPE of the destination, a temporary, as `type`.

  /// The destination, a temporary of the plain number kind `type`, = zero of that kind += the source,
  /// which is a number of any kind.
  Convert,

  /// `opcode` of the sources into the destination: STORE and the compound assignments (one source),
  /// LOGICAL_NOT and UMINUS (one), the binary operators and comparisons (two). The operands of AND and
  /// OR are int32 0 or 1. UMINUS has an int32, int64, float, double or fixed source, and a destination
  /// of the same kind. A binary operator's destination is a temporary of its own, `any` or of the
  /// kind of the left source.
  Operation,

  /// `opcode` ELEMENT_REF or ELEMENT_REF_FOR_WRITE; the sources are the container and the key.
  Subscript,

  /// FUNCTION_CALL of `function`: its result goes to the destination, a whole value cell whatever its
  /// type. The sources are the arguments, or the one set of a function with varArgs. The step that
  /// follows is `boundary`, where the thread resumes.
  CallFunction,

  /// CALL_METHOD; the sources are the method name and the argument set. Resumes at `resumePosition`,
  /// where the next step takes the result from its register.
  CallMethod,

  /// `opcode` SEND or its waiting form; the sources are the method name, the argument set, the
  /// destination, the from-object and the timeout. Resumes at `resumePosition`.
  Send,

  Return,  ///< RETURN of the source.
  Exit,    ///< EXIT. The writer adds the one that ends the body.
};

struct Step {
  StepKind kind;
  const ParseLocation* location = nullptr;
  Opcode opcode = Opcode::NoOp;
  Symbol* destination = nullptr;
  std::vector<Symbol*> sources = {};
  uint32_t type = ZEM_NIL;
  const blockBoundary* boundary = nullptr;
  const FunctionSymbol* function = nullptr;

  /// Distinct from every other, and from the codePosition of every boundary of the body.
  int32_t resumePosition = 0;
};

/// Valid until the body's tree is released.
using Steps = std::vector<Step>;

}  // namespace orbel
