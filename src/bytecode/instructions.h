#pragma once

// The instruction set: what the compiler writes into a method's code body and the interpreter runs.
// An instruction is an opcode word followed by its operand words. Jump targets are absolute positions.

#include <cstdint>
#include <string_view>

namespace orbel {

enum class Opcode : uint32_t {
  ObjModified = 1,
  InitAsType = 2,
  Store = 4,
  FunctionCall = 12,
  FunctionCallWithSet = 13,  ///< Runs as FunctionCall; the arguments travel as one set.
  Send = 14,
  SendAndWait = 15,
  CallMethod = 16,
  ElementRef = 17,
  ElementRefForWrite = 18,
  Return = 21,
  Exit = 22,
  DebugLine = 23,
  DebugFile = 24,
  TypeCheck = 25,
  ResetIterator = 26,
  Jump = 31,
  JumpZero = 32,
  JumpNotZero = 33,
  JumpIterator = 34,
  Add = 65,
  Subtract = 66,
  Multiply = 67,
  Divide = 68,
  Mod = 69,
  And = 70,         ///< The language's &&. Bitwise, so the compiler reduces the operands to 0 or 1.
  LogicalAnd = 71,  ///< The language's &.
  Or = 72,          ///< The language's ||, bitwise like And.
  LogicalOr = 73,   ///< The language's |.
  LogicalXor = 74,
  LogicalNot = 75,
  UMinus = 76,
  Equals = 80,
  NotEquals = 81,
  LessThan = 82,
  LessThanEquals = 83,
  GreaterThan = 84,
  GreaterThanEquals = 85,
  PlusEquals = 90,
  MinusEquals = 91,
  TimesEquals = 92,
  DivideEquals = 93,
  ModEquals = 94,
  LogicalAndEquals = 95,
  LogicalOrEquals = 96,
  LogicalXorEquals = 97,
  NoOp = 65535,
};

constexpr bool isElementReference(Opcode code) {
  return code == Opcode::ElementRef || code == Opcode::ElementRefForWrite;
}
constexpr bool isBinaryArithmetic(Opcode code) { return code >= Opcode::Add && code <= Opcode::LogicalXor; }
constexpr bool isComparison(Opcode code) {
  return code >= Opcode::Equals && code <= Opcode::GreaterThanEquals;
}
/// `+=` and the other operations that assign to their first operand.
constexpr bool isCompoundAssignment(Opcode code) {
  return code >= Opcode::PlusEquals && code <= Opcode::LogicalXorEquals;
}

/// What an operand word is to its instruction; the values are the letters of Instruction::operands.
enum class OperandRole : char {
  Destination = 'd',  ///< A cell that is written.
  Container = 'c',    ///< A cell whose elements are written; pointers are followed.
  Value = 'v',        ///< A cell that is read; pointers are followed.
  Literal = 'l',      ///< A type tag or a line number.
  Target = 't',       ///< A position in the code body.
  Function = 'f',     ///< A FunctionName. Its count of Value operands follows the instruction's own.
};

struct Instruction {
  Opcode code;
  std::string_view name;
  std::string_view operands;  ///< One OperandRole for each operand word.
};

inline constexpr Instruction kInstructions[] = {
    {Opcode::ObjModified, "OBJ_MODIFIED", ""},
    {Opcode::InitAsType, "INIT_AS_TYPE", "dl"},
    {Opcode::Store, "STORE", "dv"},
    {Opcode::FunctionCall, "FUNCTION_CALL", "fd"},
    {Opcode::FunctionCallWithSet, "FUNCTION_CALL", "fd"},
    {Opcode::Send, "SEND", "vvvvv"},  // method, argument set, destination, from-object, timeout
    {Opcode::SendAndWait, "SEND", "vvvvv"},
    {Opcode::CallMethod, "CALL_METHOD", "vv"},  // method, argument set
    {Opcode::ElementRef, "ELEMENT_REF", "dvv"},
    {Opcode::ElementRefForWrite, "ELEMENT_REF_FOR_WRITE", "dcv"},
    {Opcode::Return, "RETURN", "v"},
    {Opcode::Exit, "EXIT", ""},
    {Opcode::DebugLine, "DEBUG_LINE", "l"},
    {Opcode::DebugFile, "DEBUG_FILE", "v"},
    {Opcode::TypeCheck, "TYPE_CHECK", "vl"},
    {Opcode::ResetIterator, "RESET_ITERATOR", "v"},
    {Opcode::Jump, "JUMP", "t"},
    {Opcode::JumpZero, "JUMP_ZERO", "vt"},
    {Opcode::JumpNotZero, "JUMP_NOT_ZERO", "vt"},
    {Opcode::JumpIterator, "JUMP_ITERATOR", "dvt"},
    {Opcode::Add, "ADD", "dvv"},
    {Opcode::Subtract, "SUBTRACT", "dvv"},
    {Opcode::Multiply, "MULTIPLY", "dvv"},
    {Opcode::Divide, "DIVIDE", "dvv"},
    {Opcode::Mod, "MOD", "dvv"},
    {Opcode::And, "AND", "dvv"},
    {Opcode::LogicalAnd, "LOGICAL_AND", "dvv"},
    {Opcode::Or, "OR", "dvv"},
    {Opcode::LogicalOr, "LOGICAL_OR", "dvv"},
    {Opcode::LogicalXor, "LOGICAL_XOR", "dvv"},
    {Opcode::LogicalNot, "LOGICAL_NOT", "dv"},
    {Opcode::UMinus, "UMINUS", "dv"},
    {Opcode::Equals, "EQUALS", "dvv"},
    {Opcode::NotEquals, "NOT_EQUALS", "dvv"},
    {Opcode::LessThan, "LESS_THAN", "dvv"},
    {Opcode::LessThanEquals, "LESS_THAN_EQUALS", "dvv"},
    {Opcode::GreaterThan, "GREATER_THAN", "dvv"},
    {Opcode::GreaterThanEquals, "GREATER_THAN_EQUALS", "dvv"},
    {Opcode::PlusEquals, "PLUS_EQUALS", "dv"},
    {Opcode::MinusEquals, "MINUS_EQUALS", "dv"},
    {Opcode::TimesEquals, "TIMES_EQUALS", "dv"},
    {Opcode::DivideEquals, "DIVIDE_EQUALS", "dv"},
    {Opcode::ModEquals, "MOD_EQUALS", "dv"},
    {Opcode::LogicalAndEquals, "LOGICAL_AND_EQUALS", "dv"},
    {Opcode::LogicalOrEquals, "LOGICAL_OR_EQUALS", "dv"},
    {Opcode::LogicalXorEquals, "LOGICAL_XOR_EQUALS", "dv"},
    {Opcode::NoOp, "NO_OP", ""},
};

/// The instruction that an opcode word stands for, or null.
constexpr const Instruction* findInstruction(uint32_t word) {
  for (const Instruction& instruction : kInstructions) {
    if (instruction.code == Opcode{word}) return &instruction;
  }
  return nullptr;
}

}  // namespace orbel
