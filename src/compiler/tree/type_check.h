#pragma once

// Which operands suit which operator. A refusal is a fatal error, after which the value counts as `any`.

#include <cstdint>

#include "compiler/symbols/ParseLocation.h"

/// Gives the type of an operation's value, and adds the operand types and coercion bits to the
/// operator word. A store's left operand is its destination, and a subscript's its container.
uint32_t typeCheck(uint32_t& operatorWord, const ParseLocation& place, uint32_t leftType, uint32_t rightType);

/// The conversion code for passing an argument to a parameter.
uint8_t parameterConversionRule(uint32_t parameterType, uint32_t argumentType);

namespace orbel {

uint32_t typeCheckUnary(uint32_t code, const ParseLocation& place, uint32_t operandType);

bool acceptsSubscript(uint32_t containerType, uint32_t subscriptType);

}  // namespace orbel
