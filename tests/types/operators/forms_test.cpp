// Sweeps every pair of scalar kinds at their boundaries. The inline paths, the typed forms and the reverse
// forms must agree with the generic form, and under the sanitizers none may do anything undefined.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/stderr_of.h"
#include "support/value_testing.h"

namespace orbel::test {
namespace {

template <class T>
std::vector<T> boundaries() {
  using Limits = std::numeric_limits<T>;
  std::vector<T> values = {0, 1, 7, static_cast<T>(-1), Limits::lowest(), Limits::max()};
  if constexpr (std::is_floating_point_v<T>) {
    values.insert(values.end(),
                  {T{-2.5}, T{0x1p31}, T{0x1p63}, T{0x1p64}, Limits::infinity(), Limits::quiet_NaN()});
  }
  return values;
}

template <class... T>
std::vector<ZEMtype> boundaryValues() {
  std::vector<ZEMtype> values = {fixed("-2.5"), fixed("3000000000")};
  const auto append = [&](const auto& numbers) {
    values.insert(values.end(), numbers.begin(), numbers.end());
  };
  (append(boundaries<T>()), ...);
  return values;
}

/// Every NaN counts as the same one.
bool identical(const ZEMtype& a, const ZEMtype& b) {
  if (a.type != b.type) return false;
  return a.type == ZEM_FIXED ? a == b : a.value.ui64 == b.value.ui64 || (a != a && b != b);
}

/// The outcome of each comparison and binary operator, in the order of Relation and Operation.
template <class Left, class Right>
std::vector<ZEMtype> binaryResults(const Left& a, const Right& b) {
  return {a == b, a != b, (a < b), a <= b, (a > b), a >= b, a + b,
          a - b,  a * b,  a / b,   a % b,  a & b,   a | b,  a ^ b};
}

template <class Left, class Right>
std::vector<ZEMtype> compoundResults(const Left& a, const Right& b) {
  Left x[] = {a, a, a, a, a, a, a, a};
  return {x[0] += b, x[1] -= b, x[2] *= b, x[3] /= b, x[4] %= b, x[5] &= b, x[6] |= b, x[7] ^= b};
}

constexpr size_t kRelationCount = 6;

/// The pairs for which a form is meant to differ from the generic one.
bool isException(Form form, bool compound, Operation operation, uint32_t left, uint32_t right) {
  if (form == Form::Typed)
    return !compound && operation <= Operation::Subtract && left == ZEM_UINT8 && right == ZEM_UINT16;
  if (form == Form::Generic || !compound || (left != ZEM_UINT16 && left != ZEM_UINT8)) return false;
  return divides(operation) ? right == ZEM_INT32
                            : operation == Operation::Add && (right == ZEM_FLOAT || right == ZEM_DOUBLE);
}

void expectAgreement(Form form, const ZEMtype& a, const ZEMtype& b, const std::vector<ZEMtype>& binary,
                     const std::vector<ZEMtype>& compound) {
  const auto pair = [&] { return describe(a) + " with " + describe(b); };
  for (size_t i = 0; i < kRelationCount; ++i) {
    EXPECT_EQ(binary[i].isTrue(), compare(static_cast<Relation>(i), a, b)) << pair() << ", relation " << i;
  }
  for (size_t i = 0; i < compound.size(); ++i) {
    const auto operation = static_cast<Operation>(i);
    ZEMtype result = combine(operation, a, b);
    if (form == Form::Reverse) result = result.convertedTo(a.type);
    EXPECT_TRUE(identical(binary[kRelationCount + i], result) ||
                isException(form, false, operation, a.type, b.type))
        << pair() << ", operation " << i;

    ZEMtype variable = a;
    combineInto(operation, variable, b);
    EXPECT_EQ(variable.type, a.type);
    EXPECT_TRUE(identical(compound[i], variable) || isException(form, true, operation, a.type, b.type))
        << pair() << ", compound operation " << i;
  }
}

template <class Left, class Right>
void check(const Left& a, const Right& b) {
  expectAgreement(kFormOf<Left, Right>, a, b, binaryResults(a, b), compoundResults(a, b));
}

template <class T>
void checkPlain(const ZEMtype& value) {
  for (const T plain : boundaries<T>()) {
    check(value, plain);
    check(plain, value);
  }
}

template <class... T>
void sweep() {
  const std::vector<ZEMtype> values = boundaryValues<T...>();
  for (const ZEMtype& value : values) {
    for (const ZEMtype& other : values) check(value, other);
    (checkPlain<T>(value), ...);
  }
}

TEST(OperatorForms, AgreeWithTheGenericForm) {
  // Bad pairs, zero divisors and fixed numbers made from a NaN are all reported.
  stderrOf(sweep<int32_t, int64_t, uint64_t, uint32_t, uint16_t, uint8_t, float, double>);
}

}  // namespace
}  // namespace orbel::test
