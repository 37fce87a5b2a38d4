#pragma once

#include <cstddef>
#include <cstdint>

#include "types/operators/conversion.h"
#include "types/values/ZEMtype.h"

// The language's arithmetic: for each pair of scalar kinds, the kind that both operands are converted to
// and the operation is carried out in. The tables are not symmetric, may narrow an operand, and are not
// the promotions of C++. Compiled programs depend on every cell.
namespace orbel {

/// Low16 and Low8 cut both operands to that many bits and compute in int32.
enum class Computation : uint8_t { Int32, Int64, Uint64, Uint32, Low16, Low8, Float, Double };

inline constexpr size_t kScalarKindCount = 8;

/// The row or column of a scalar kind.
constexpr size_t scalarPosition(uint32_t tag) {
  constexpr uint32_t kOrder[kScalarKindCount] = {ZEM_INT32,  ZEM_INT64, ZEM_UINT64, ZEM_UINT32,
                                                 ZEM_UINT16, ZEM_UINT8, ZEM_FLOAT,  ZEM_DOUBLE};
  size_t position = 0;
  while (position < kScalarKindCount && kOrder[position] != tag) ++position;
  return position;
}

/// A table by the tags of two scalar kinds, written with a row for each left kind.
template <class Cell>
class PairTable {
 public:
  consteval explicit PairTable(const Cell (&rows)[kScalarKindCount][kScalarKindCount]) {
    for (uint32_t left = 0; left < kTagLimit; ++left) {
      for (uint32_t right = 0; right < kTagLimit; ++right) {
        if (kScalarKinds.contains(left) && kScalarKinds.contains(right)) {
          cells_[left][right] = rows[scalarPosition(left)][scalarPosition(right)];
        }
      }
    }
  }

  constexpr Cell at(uint32_t leftTag, uint32_t rightTag) const { return cells_[leftTag][rightTag]; }

 private:
  static constexpr uint32_t kTagLimit = ZEM_UINT8 + 1;

  Cell cells_[kTagLimit][kTagLimit]{};
};

namespace pair_tables {

using enum Computation;

// clang-format off
/// For comparisons and the binary operators.
inline constexpr PairTable<Computation> kBinary({
    // int32  int64   uint64  uint32  uint16  uint8   float   double
    {Int32,  Int64,  Uint64, Uint32, Low16,  Low8,   Float,  Double},  // int32
    {Int64,  Int64,  Uint64, Uint32, Low16,  Low8,   Float,  Double},  // int64
    {Uint64, Uint64, Uint64, Uint64, Uint64, Uint64, Float,  Double},  // uint64
    {Uint32, Int64,  Uint64, Uint32, Uint32, Uint32, Float,  Double},  // uint32
    {Int32,  Int64,  Uint64, Uint32, Uint32, Uint32, Float,  Double},  // uint16
    {Int32,  Int64,  Uint64, Uint32, Uint32, Uint32, Float,  Double},  // uint8
    {Float,  Int64,  Int64,  Uint32, Low16,  Low8,   Float,  Double},  // float
    {Double, Double, Uint64, Uint32, Low16,  Low8,   Double, Double},  // double
});

/// For the compound assignments, whose result is then converted back to the left kind.
inline constexpr PairTable<Computation> kCompound({
    // int32  int64   uint64  uint32  uint16  uint8   float   double
    {Int32,  Int64,  Uint64, Uint32, Int32,  Int32,  Float,  Double},  // int32
    {Int64,  Int64,  Uint64, Int64,  Int64,  Int64,  Float,  Double},  // int64
    {Uint64, Uint64, Uint64, Uint64, Uint64, Uint64, Float,  Double},  // uint64
    {Uint32, Int64,  Uint64, Uint32, Uint32, Uint32, Float,  Double},  // uint32
    {Uint32, Int64,  Uint64, Uint32, Uint32, Uint32, Float,  Double},  // uint16
    {Uint32, Int64,  Uint64, Uint32, Uint32, Uint32, Float,  Double},  // uint8
    {Float,  Float,  Float,  Float,  Float,  Float,  Float,  Double},  // float
    {Double, Double, Double, Double, Double, Double, Double, Double},  // double
});
// clang-format on

}  // namespace pair_tables

/// Calls `action` with the two numbers converted for the computation.
template <class Action>
auto withOperands(Computation computation, const ZEMtype& left, const ZEMtype& right, Action action) {
  switch (computation) {
    case Computation::Int32:
      return action(numberAs<int32_t>(left), numberAs<int32_t>(right));
    case Computation::Int64:
      return action(numberAs<int64_t>(left), numberAs<int64_t>(right));
    case Computation::Uint64:
      return action(numberAs<uint64_t>(left), numberAs<uint64_t>(right));
    case Computation::Uint32:
      return action(numberAs<uint32_t>(left), numberAs<uint32_t>(right));
    case Computation::Low16:
      return action(numberAs<int32_t>(left) & UINT16_MAX, numberAs<int32_t>(right) & UINT16_MAX);
    case Computation::Low8:
      return action(numberAs<int32_t>(left) & UINT8_MAX, numberAs<int32_t>(right) & UINT8_MAX);
    case Computation::Float:
      return action(numberAs<float>(left), numberAs<float>(right));
    case Computation::Double:
      break;
  }
  return action(numberAs<double>(left), numberAs<double>(right));
}

}  // namespace orbel
