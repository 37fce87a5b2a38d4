#include "compiler/tree/operator_codes.h"

namespace orbel {
namespace {

struct Operator {
  uint32_t code;
  const char* text;
  Opcode instruction;
};

constexpr Operator kOperators[] = {
    {EQUALS, "==", Opcode::Equals},
    {NOT_EQUALS, "!=", Opcode::NotEquals},
    {LESS_THAN_EQUALS, "<=", Opcode::LessThanEquals},
    {LESS_THAN, "<", Opcode::LessThan},
    {GREATER_THAN_EQUALS, ">=", Opcode::GreaterThanEquals},
    {GREATER_THAN, ">", Opcode::GreaterThan},
    {ASSIGNMENT, "=", Opcode::Store},
    {PLUS_EQUALS, "+=", Opcode::PlusEquals},
    {MINUS_EQUALS, "-=", Opcode::MinusEquals},
    {TIMES_EQUALS, "*=", Opcode::TimesEquals},
    {DIVIDE_EQUALS, "/=", Opcode::DivideEquals},
    {MOD_EQUALS, "%=", Opcode::ModEquals},
    {LOGICAL_AND_EQUALS, "&=", Opcode::LogicalAndEquals},
    {LOGICAL_OR_EQUALS, "|=", Opcode::LogicalOrEquals},
    {LOGICAL_XOR_EQUALS, "^=", Opcode::LogicalXorEquals},
    {OR, "||", Opcode::Or},
    {AND, "&&", Opcode::And},
    {PLUS, "+", Opcode::Add},
    {MINUS, "-", Opcode::Subtract},
    {TIMES, "*", Opcode::Multiply},
    {DIVIDE, "/", Opcode::Divide},
    {MOD, "%", Opcode::Mod},
    {LOGICAL_OR, "|", Opcode::LogicalOr},
    {LOGICAL_XOR, "^", Opcode::LogicalXor},
    {LOGICAL_AND, "&", Opcode::LogicalAnd},
    {NOT, "!", Opcode::LogicalNot},
    {UMINUS, "-", Opcode::UMinus},
    {kWriteSubscript, "[]", Opcode::ElementRefForWrite},
    {kReadSubscript, "[ro]", Opcode::ElementRef},
};

Operator findOperator(uint32_t code) {
  for (const Operator& row : kOperators) {
    if (row.code == code) return row;
  }
  return {code, "UNKNOWN", Opcode::NoOp};
}

}  // namespace

Opcode instructionFor(uint32_t code) { return findOperator(code).instruction; }

}  // namespace orbel

const char* operatorText(uint32_t code) { return orbel::findOperator(code).text; }
