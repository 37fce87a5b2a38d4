#pragma once

#include <cstdint>

#include "types/operators/operands.h"
#include "types/values/ZEMtype.h"

// ==, !=, <, <=, > and >=, after following pointers.
//
// Numbers are compared in the computation kind of their pair (pair_tables.h), which is not symmetric:
// int32 65537 == uint16 1, but not the reverse. That is why both orders are declared and there is no <=>.
// With a NaN only != holds. Equality takes every pair. Ordering takes two numbers or two strings; anything
// else is a bad pair (bad_type.h) and false.
namespace orbel {

enum class Relation : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

template <class T>
constexpr bool holds(Relation relation, const T& a, const T& b) {
  switch (relation) {
    case Relation::Equal:
      return a == b;
    case Relation::NotEqual:
      return a != b;
    case Relation::Less:
      return a < b;
    case Relation::LessOrEqual:
      return a <= b;
    case Relation::Greater:
      return a > b;
    case Relation::GreaterOrEqual:
      break;
  }
  return a >= b;
}

/// For a relation that is only known at run time.
bool compare(Relation relation, const ZEMtype& left, const ZEMtype& right, Form form = Form::Generic);

/// The same, with the commonest pairs inline.
template <Relation relation>
[[gnu::always_inline]] inline bool compare(const ZEMtype& left, const ZEMtype& right,
                                           Form form = Form::Generic) {
  if (left.type == right.type) [[likely]] {
    if (left.type == ZEM_INT32) [[likely]]
      return holds(relation, left.value.i, right.value.i);
    if (left.type == ZEM_INT64) return holds(relation, left.value.i64, right.value.i64);
    if (left.type == ZEM_DOUBLE) return holds(relation, left.value.df, right.value.df);
  }
  return compare(relation, left, right, form);
}

/// Arrays, assocs or sets (by `kind`, both of it), element by element at any depth. Nested pairs wait on
/// a stack of their own, so that no depth of nesting can exhaust the call stack.
bool equalContents(uint32_t kind, const ZEMreferenceCount& left, const ZEMreferenceCount& right);

template <class Left, class Right>
concept Comparable = (Value<Left> && ValueOrPlain<Right>) || (Value<Right> && PlainOperand<Left>);

}  // namespace orbel

#define ORBEL_COMPARISON(symbol, relation)                                                        \
  template <class Left, class Right>                                                              \
  requires orbel::Comparable<Left, Right>                                                         \
  inline bool operator symbol(const Left& left, const Right& right) {                             \
    return orbel::compare<orbel::Relation::relation>(orbel::asValue(left), orbel::asValue(right), \
                                                     orbel::kFormOf<Left, Right>);                \
  }
ORBEL_COMPARISON(==, Equal)
ORBEL_COMPARISON(!=, NotEqual)
ORBEL_COMPARISON(<, Less)
ORBEL_COMPARISON(<=, LessOrEqual)
ORBEL_COMPARISON(>, Greater)
ORBEL_COMPARISON(>=, GreaterOrEqual)
#undef ORBEL_COMPARISON

/// True for a string that reads as `text` up to its first zero byte.
template <orbel::Value V>
bool operator==(const V& value, const char* text) {
  const ZEMtype& target = value.target();
  return target.isString() && target.asString() == text;
}
