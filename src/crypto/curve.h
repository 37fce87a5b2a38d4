#pragma once

// The group of the curve y^2 + xy = x^3 + 161 over the binary field, which needs gfInit() first.

#include <cstdio>

#include "crypto/binary_field.h"
#include "crypto/long_integer.h"

/// The identity, which has no coordinates, is written as (0, 0).
struct curvePoint {
  gfElement x;
  gfElement y;

  bool isIdentity() const { return x.isZero() && y.isZero(); }
};

inline constexpr curvePoint curveBasePoint = {
    {gfElement::kDegree,
     {0x38CC, 0x052F, 0x2510, 0x45AA, 0x1B89, 0x4468, 0x4882, 0x0D67, 0x4FEB, 0x55CE, 0x0025, 0x4CB7, 0x0CC2,
      0x59DC, 0x289E, 0x65E3, 0x56FD}},
    {gfElement::kDegree,
     {0x31A7, 0x65F2, 0x18C4, 0x3412, 0x7388, 0x54C1, 0x539B, 0x4A02, 0x4D07, 0x12D6, 0x7911, 0x3B5E, 0x4F0E,
      0x216F, 0x2BF2, 0x1974, 0x20DA}}};

/// The order of the base point, a prime of 241 bits.
inline constexpr vlInteger curvePrimeOrder = {
    16,
    {0xCD31, 0x42BB, 0x2584, 0x5E0D, 0x2D8B, 0x4BF7, 0x840E, 0x0547, 0xBEC3, 0xED9B, 0x691C, 0x2314, 0x81B8,
     0xD850, 0x026D, 0x0001}};

void curveClear(curvePoint& p);
void curveCopy(curvePoint& p, const curvePoint& q);
bool curveEqual(const curvePoint& p, const curvePoint& q);

/// Whether the coordinates satisfy the curve's equation, which the identity's do not.
bool curveCheck(const curvePoint& p);

void curvePrint(std::FILE* stream, const char* name, const curvePoint& p);

/// Draws from `rand`, which suits tests and no secret.
void curveRandom(curvePoint& p);

/// Completes p from its x and the bit that curveYbit gives. False, with y unchanged, when x has no point.
[[nodiscard]] bool curveSolveY(curvePoint& p, int ybit);

/// Which of the two points with this x it is.
int curveYbit(const curvePoint& p);

// The group's operations, which change p in place.
void curveNegate(curvePoint& p);
void curveAdd(curvePoint& p, const curvePoint& q);
void curveSubtract(curvePoint& p, const curvePoint& q);
void curveDouble(curvePoint& p);

/// `k` has at most VL_UNITS words.
void curveMultiply(curvePoint& p, const vlInteger& k);

/// A point as twice its packed x plus its y bit. The identity is 0, and the other point with x = 0 is 1.
void curvePack(const curvePoint& p, vlInteger& k);

/// False when `k` names no point.
[[nodiscard]] bool curveUnpack(curvePoint& p, const vlInteger& k);
