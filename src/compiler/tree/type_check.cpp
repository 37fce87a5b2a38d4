#include "compiler/tree/type_check.h"

#include <iostream>
#include <optional>

#include "compiler/diagnostics.h"
#include "compiler/symbols/type_words.h"
#include "compiler/tree/operator_codes.h"
#include "types/operators/type_conversion.h"

using namespace orbel;

namespace {

constexpr TagSet kOpenKinds(ZEM_POINTER, ZEM_ANY);
constexpr TagSet kWideIntegers(ZEM_INT64, ZEM_UINT64);
constexpr TagSet kNarrowUnsigned(ZEM_UINT32, ZEM_UINT16, ZEM_UINT8);
constexpr TagSet kIndexedKinds(ZEM_ARRAY, ZEM_NLM);
constexpr TagSet kKeyedKinds = kOpenKinds | TagSet(ZEM_ASSOC);

/// The left operand is judged by its tag and the right by its whole word, so a volatile right operand
/// is in no set of tags.
struct Operands {
  uint32_t code;
  uint32_t left;
  uint32_t right;

  uint32_t leftTag() const { return tagOf(left); }
  bool rightIsIn(TagSet kinds) const { return kinds.contains(right) || isDynamic(right); }
  uint32_t unlessEqual(uint32_t coercion) const { return left == right ? 0 : coercion; }
};

struct Typing {
  uint32_t valueType;
  uint32_t coercion = 0;
};

using Verdict = std::optional<Typing>;

Verdict checkAssignment(const Operands& o) {
  if (o.left == o.right) return Typing{o.left};
  if (isDynamic(o.left)) return Typing{ZEM_ANY};
  if (isDynamic(o.right)) return Typing{o.left, coerceBitRight};
  if (o.left == ZEM_OID && o.right == ZEM_NIL) return Typing{ZEM_NIL};
  if (o.left == ZEM_FLOAT && o.right == ZEM_DOUBLE) return Typing{ZEM_FLOAT, coerceBitRight};
  if (o.left == ZEM_INT32 && o.right == ZEM_INT64) return Typing{ZEM_INT32, coerceBitRight};
  if (o.left == ZEM_INT32 && kNarrowUnsigned.contains(o.right)) return Typing{ZEM_INT32};
  if (o.left == ZEM_INT64 && kIntegerKinds.contains(o.right)) return Typing{ZEM_INT64};
  return {};
}

Verdict checkComparison(const Operands& o) {
  const bool numbers = kNumericKinds.contains(o.leftTag()) && o.rightIsIn(kNumericKinds);
  const bool strings = o.leftTag() == ZEM_STRING && o.right == ZEM_STRING;
  if (numbers || strings || kOpenKinds.contains(o.leftTag())) return Typing{ZEM_INT32};
  return {};
}

Verdict checkMathematical(const Operands& o) {
  if (o.leftTag() == ZEM_ANY) return Typing{ZEM_ANY, o.unlessEqual(coerceLeftBit)};
  if (!o.rightIsIn(kNumericKinds)) return {};
  if (kNumericKinds.contains(o.leftTag())) return Typing{o.left, o.unlessEqual(coerceBitRight)};
  if (o.leftTag() == ZEM_POINTER) return Typing{ZEM_ANY, coerceLeftBit};
  return {};
}

Verdict checkLogical(const Operands& o) {
  const uint32_t left = o.leftTag();
  if (left == ZEM_ANY) return Typing{ZEM_ANY};
  if (left == ZEM_SET && (o.code == LOGICAL_AND || o.code == LOGICAL_AND_EQUALS)) return Typing{ZEM_SET};
  if (!o.rightIsIn(kIntegerKinds)) return {};
  if (left == ZEM_POINTER) return Typing{ZEM_ANY, coerceLeftBit};
  if (left != ZEM_INT32 && !kWideIntegers.contains(left)) return {};
  if (isDynamic(o.right)) return Typing{ZEM_ANY, coerceBitRight};
  return Typing{left == ZEM_INT32 && kWideIntegers.contains(o.right) ? ZEM_INT64 : left};
}

Verdict checkNumericAddition(const Operands& o) {
  const bool bitwise = o.code == LOGICAL_OR || o.code == LOGICAL_OR_EQUALS;
  if (bitwise && !(kIntegerKinds.contains(o.leftTag()) && o.rightIsIn(kIntegerKinds))) return {};
  const uint8_t rule = typeConversionRule(o.right, o.left);
  if ((rule & (kConversionAssignable | kConversionDecidedLate)) == 0) return {};
  return Typing{o.left, (rule & (kConversionNarrows | kConversionDecidedLate)) != 0 ? coerceBitRight : 0};
}

Verdict checkAddition(const Operands& o) {
  if (kNumericKinds.contains(o.leftTag())) return checkNumericAddition(o);
  if (kOpenKinds.contains(o.leftTag())) return Typing{ZEM_ANY, o.unlessEqual(coerceLeftBit)};
  if (o.leftTag() == ZEM_SET) return Typing{ZEM_SET};
  if (o.leftTag() != ZEM_STRING || (o.code != PLUS && o.code != PLUS_EQUALS)) return {};
  if (o.right == ZEM_STRING) return Typing{ZEM_STRING};
  if (isDynamic(o.right)) return Typing{ZEM_STRING, coerceBitRight};
  return {};
}

struct OperatorClass {
  const char* word;
  Verdict (*check)(const Operands&);
  const char* text = nullptr;  ///< Stands for every operator of the class in a refusal.
};

std::optional<OperatorClass> classOf(uint32_t code) {
  switch (code) {
    // clang-format off
    case ASSIGNMENT:
      return OperatorClass{"assignment", checkAssignment};
    case LESS_THAN: case LESS_THAN_EQUALS: case GREATER_THAN: case GREATER_THAN_EQUALS:
      return OperatorClass{"comparison", checkComparison};
    case TIMES: case TIMES_EQUALS: case DIVIDE: case DIVIDE_EQUALS:
      return OperatorClass{"mathematical", checkMathematical};
    case OR: case AND: case MOD: case MOD_EQUALS:
    case LOGICAL_AND: case LOGICAL_AND_EQUALS: case LOGICAL_XOR: case LOGICAL_XOR_EQUALS:
      return OperatorClass{"logical", checkLogical};
    case PLUS: case PLUS_EQUALS: case MINUS: case MINUS_EQUALS: case LOGICAL_OR: case LOGICAL_OR_EQUALS:
      return OperatorClass{"addition", checkAddition, "+"};
    default:
      return {};
      // clang-format on
  }
}

uint32_t checkContainer(const ParseLocation& place, uint32_t containerType, uint32_t subscriptType) {
  if ((kIndexedKinds | kKeyedKinds).contains(tagOf(containerType))) return ZEM_POINTER;
  reportExprTypeMismatch(place, "write subscript", operatorText(kWriteSubscript), containerType,
                         subscriptType);
  return ZEM_NIL;
}

}  // namespace

uint32_t typeCheck(uint32_t& operatorWord, const ParseLocation& place, uint32_t leftType,
                   uint32_t rightType) {
  const uint32_t code = operatorWord & kOperatorCodeMask;
  if (code == EQUALS || code == NOT_EQUALS) return ZEM_INT32;
  if (code == kWriteSubscript) return checkContainer(place, leftType, rightType);

  const std::optional<OperatorClass> group = classOf(code);
  if (!group) {
    std::cerr << "typeCheck:  unknown opCode " << operatorWord << "\nbad type exit\n";
    return ZEM_ANY;
  }
  const Verdict verdict = group->check({code, leftType, rightType});
  if (!verdict) {
    reportExprTypeMismatch(place, group->word, group->text ? group->text : operatorText(code), leftType,
                           rightType);
    return ZEM_ANY;
  }
  operatorWord =
      code | tagOf(rightType) << kRightTypeShift | tagOf(leftType) << kLeftTypeShift | verdict->coercion;
  return isDynamic(leftType) && !isComparison(code) ? ZEM_ANY : typeOfCopy(verdict->valueType);
}

uint8_t parameterConversionRule(uint32_t parameterType, uint32_t argumentType) {
  return typeConversionRule(argumentType, parameterType);
}

uint32_t orbel::typeCheckUnary(uint32_t code, const ParseLocation& place, uint32_t operandType) {
  if (code == NOT) return ZEM_INT32;
  if (isDynamic(operandType) || isStaticNumber(operandType)) return typeOfCopy(operandType);
  reportExprTypeMismatch(place, "mathematical", operatorText(code), ZEM_NIL, operandType);
  return ZEM_ANY;
}

bool orbel::acceptsSubscript(uint32_t containerType, uint32_t subscriptType) {
  const bool isIndex = (kIntegerKinds | kOpenKinds).contains(tagOf(subscriptType));
  if (kKeyedKinds.contains(tagOf(containerType))) return isIndex || tagOf(subscriptType) == ZEM_STRING;
  return kIndexedKinds.contains(tagOf(containerType)) && isIndex;
}
