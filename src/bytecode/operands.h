#pragma once

// An operand word names a value cell: bits 24-27 hold the kind, bits 16-23 the register and bits
// 0-15 the index. Bits 28-31 are ignored.

#include <cstdint>

namespace orbel {

enum class OperandKind : uint8_t { InstanceVariable = 1, Local = 2, Register = 3, Constant = 4, Global = 5 };

enum class Register : uint8_t {
  Argc,
  Argv,
  Argument,  ///< The operand's index is the argument's number.
  ThisMethod,
  ThreadContext,
  ThreadUserInfo,
  ThisObject,
  FromObject,
  ReplyResult,
  ThreadErrorCode,
  ThisThread,
  ObjectCreator,
};

/// The registers that say who the thread is and whom it acts for. Code reads them and never stores into
/// them: the compiler refuses such a store, and the runtime gives no writable cell for one.
constexpr bool isReadOnly(Register name) {
  return name == Register::ThreadUserInfo || name == Register::ThisObject || name == Register::ThisThread ||
         name == Register::ObjectCreator;
}

inline constexpr uint32_t kMaxOperandIndex = 0xFFFF;

/// The most arguments that a function call can pass.
inline constexpr uint32_t kMaxCallArguments = 8;

/// A word from outside may hold a kind or a register that the enumerations do not list.
struct Operand {
  uint32_t word;

  static constexpr Operand of(OperandKind kind, uint16_t index) {
    return {static_cast<uint32_t>(kind) << 24 | index};
  }
  static constexpr Operand of(Register name, uint16_t argument = 0) {
    return {of(OperandKind::Register, argument).word | static_cast<uint32_t>(name) << 16};
  }

  constexpr OperandKind kind() const { return static_cast<OperandKind>(word >> 24 & 0xF); }
  constexpr Register registerName() const { return static_cast<Register>(word >> 16 & 0xFF); }
  constexpr uint16_t index() const { return word & kMaxOperandIndex; }
};

/// The first operand word of a function call: the constant that holds the name, and the argument count.
struct FunctionName {
  uint32_t word;

  static constexpr FunctionName of(uint16_t constant, uint8_t argumentCount) {
    return {Operand::of(OperandKind::Constant, constant).word | uint32_t{argumentCount} << 16};
  }

  constexpr uint16_t constant() const { return word & kMaxOperandIndex; }
  constexpr uint8_t argumentCount() const { return word >> 16 & 0xFF; }
};

}  // namespace orbel
