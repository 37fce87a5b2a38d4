#pragma once

#include <cstdint>
#include <type_traits>

#include "types/operators/operands.h"
#include "types/values/ZEMtype.h"

// + - * / % & | ^ and their compound assignments, after following pointers.
//
// A binary operator gives the computation kind of its pair (pair_tables.h), or the type of a plain left
// operand. A compound assignment never changes the kind of its left operand. Integers wrap. A bad pair
// (bad_type.h) or an integer division by zero is reported, and leaves or gives the left operand.
//
// Strings take + and +=. For a set, + and += add one member, - and -= remove one, |= adds the members
// of another set and &= keeps them. `s += s` and `a[0] += a` add the old value (see HeldOperand).
namespace orbel {

enum class Operation : uint8_t { Add, Subtract, Multiply, Divide, Remainder, And, Or, Xor };

constexpr bool divides(Operation operation) {
  return operation == Operation::Divide || operation == Operation::Remainder;
}
constexpr bool needsIntegers(Operation operation) { return operation >= Operation::Remainder; }

/// Wraps, also the lowest value divided by -1. A divisor must not be zero.
template <class T>
requires std::is_integral_v<T>
constexpr T calculate(Operation operation, T a, T b) {
  using Word = std::make_unsigned_t<decltype(a + b)>;
  const bool negates = std::is_signed_v<T> && b == static_cast<T>(-1);
  switch (operation) {
    case Operation::Add:
      return static_cast<T>(static_cast<Word>(a) + static_cast<Word>(b));
    case Operation::Subtract:
      return static_cast<T>(static_cast<Word>(a) - static_cast<Word>(b));
    case Operation::Multiply:
      return static_cast<T>(static_cast<Word>(a) * static_cast<Word>(b));
    case Operation::Divide:
      return negates ? static_cast<T>(Word{0} - static_cast<Word>(a)) : static_cast<T>(a / b);
    case Operation::Remainder:
      return negates ? T{0} : static_cast<T>(a % b);
    case Operation::And:
      return a & b;
    case Operation::Or:
      return a | b;
    case Operation::Xor:
      break;
  }
  return a ^ b;
}

/// For floating numbers, which take the first four operations.
template <class T>
constexpr T calculate(Operation operation, T a, T b) {
  if (operation == Operation::Add) return a + b;
  if (operation == Operation::Subtract) return a - b;
  return operation == Operation::Multiply ? a * b : a / b;
}

/// The binary operator, for an operation that is only known at run time.
ZEMtype combine(Operation operation, const ZEMtype& left, const ZEMtype& right, Form form = Form::Generic);
/// The compound assignment, likewise.
void combineInto(Operation operation, ZEMtype& left, const ZEMtype& right, Form form = Form::Generic);

/// Whether `left /= right` or `left %= right` would divide by an integer zero. A fixed divisor counts
/// after its conversion to the left's kind.
bool hasZeroIntegerDivisor(const ZEMtype& left, const ZEMtype& right);

/// The inline path of both: stores the result and gives true when the operands are of one common kind
/// and nothing is to be reported. `result` must own nothing; it may be an operand.
template <Operation operation>
[[gnu::always_inline]] inline bool combineAlike(const ZEMtype& left, const ZEMtype& right, ZEMtype& result) {
  if (left.type != right.type) [[unlikely]]
    return false;
  if (left.type == ZEM_INT32) [[likely]] {
    if (divides(operation) && right.value.i == 0) return false;
    result.value.ui64 = static_cast<uint32_t>(calculate(operation, left.value.i, right.value.i));
  } else if (left.type == ZEM_INT64) {
    if (divides(operation) && right.value.i64 == 0) return false;
    result.value.i64 = calculate(operation, left.value.i64, right.value.i64);
  } else if (left.type == ZEM_DOUBLE && !needsIntegers(operation)) {
    result.value.df = calculate(operation, left.value.df, right.value.df);
  } else {
    return false;
  }
  result.type = left.type;
  return true;
}

/// The right operand of a compound assignment between two values. A container is held by one more
/// reference from before the left operand is evaluated, so that in `a[0] += a` the subscript finds `a`
/// shared and copies it, and the element receives the old array rather than the array that contains it.
class HeldOperand {
 public:
  HeldOperand(const ZEMtype& operand) : operand_(operand.target()) {
    if (kContainerKinds.contains(operand_.type)) [[unlikely]]
      held_ = operand_;
  }
  HeldOperand(const HeldOperand&) = delete;
  HeldOperand& operator=(const HeldOperand&) = delete;

  const ZEMtype& value() const { return held_.isNil() ? operand_ : held_; }

 private:
  static constexpr TagSet kContainerKinds{ZEM_ARRAY, ZEM_ASSOC, ZEM_SET};

  const ZEMtype& operand_;
  ZEMtype held_;
};

template <Operation operation>
[[gnu::always_inline]] inline ZEMtype combine(const ZEMtype& left, const ZEMtype& right,
                                              Form form = Form::Generic) {
  ZEMtype result;
  if (!combineAlike<operation>(left, right, result)) result.replace(combine(operation, left, right, form));
  return result;
}

template <Operation operation>
[[gnu::always_inline]] inline void combineInto(ZEMtype& left, const ZEMtype& right,
                                               Form form = Form::Generic) {
  if (!combineAlike<operation>(left, right, left)) combineInto(operation, left, right, form);
}

}  // namespace orbel

#define ORBEL_ARITHMETIC(symbol, compoundSymbol, operation)                                           \
  template <orbel::Value Left, orbel::ValueOrPlain Right>                                             \
  inline ZEMtype operator symbol(const Left& left, const Right& right) {                              \
    return orbel::combine<orbel::Operation::operation>(left, orbel::asValue(right),                   \
                                                       orbel::kFormOf<Left, Right>);                  \
  }                                                                                                   \
  template <orbel::PlainNumber Left, orbel::Value Right>                                              \
  inline Left operator symbol(Left left, const Right& right) {                                        \
    return orbel::combine<orbel::Operation::operation>(left, right, orbel::Form::Reverse)             \
        .template toNumber<Left>();                                                                   \
  }                                                                                                   \
  template <orbel::Value Left>                                                                        \
  inline ZEMtype& operator compoundSymbol(Left& left, const orbel::HeldOperand& right) {              \
    orbel::combineInto<orbel::Operation::operation>(left, right.value());                             \
    return left;                                                                                      \
  }                                                                                                   \
  template <orbel::Value Left, orbel::PlainOperand Right>                                             \
  inline ZEMtype& operator compoundSymbol(Left& left, const Right& right) {                           \
    orbel::combineInto<orbel::Operation::operation>(left, orbel::asValue(right), orbel::Form::Typed); \
    return left;                                                                                      \
  }                                                                                                   \
  template <orbel::PlainNumber Left, orbel::Value Right>                                              \
  inline Left& operator compoundSymbol(Left& left, const Right& right) {                              \
    ZEMtype variable(left);                                                                           \
    orbel::combineInto<orbel::Operation::operation>(variable, right, orbel::Form::Reverse);           \
    return left = variable.payloadAs<Left>();                                                         \
  }
ORBEL_ARITHMETIC(+, +=, Add)
ORBEL_ARITHMETIC(-, -=, Subtract)
ORBEL_ARITHMETIC(*, *=, Multiply)
ORBEL_ARITHMETIC(/, /=, Divide)
ORBEL_ARITHMETIC(%, %=, Remainder)
ORBEL_ARITHMETIC(&, &=, And)
ORBEL_ARITHMETIC(|, |=, Or)
ORBEL_ARITHMETIC(^, ^=, Xor)
#undef ORBEL_ARITHMETIC
