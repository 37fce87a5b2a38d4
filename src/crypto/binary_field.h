#pragma once

// The field GF(2^255), as polynomials modulo X^17 + X^3 + 1 whose coefficients lie in GF(2^15), itself
// taken modulo x^15 + x + 1. Whatever multiplies or divides needs gfInit() first; after that any number
// of threads may compute at once. Operands are in normal form.

#include <array>
#include <cstdint>
#include <cstdio>

#include "crypto/long_integer.h"

/// In normal form there are at most kDegree coefficients and the top one is not zero; zero has none.
struct gfElement {
  static constexpr int kCoefficientBits = 15;
  static constexpr uint16_t kCoefficientMask = (1 << kCoefficientBits) - 1;
  static constexpr int kDegree = 17;
  static constexpr int kBits = kDegree * kCoefficientBits;

  uint16_t length = 0;

  /// The constant comes first. There is room for a product that is not reduced yet.
  std::array<uint16_t, 2 * kDegree + 1> coefficients{};

  /// The element that is the base-field value `b`.
  static constexpr gfElement constant(uint16_t b) { return {b != 0, {b}}; }

  bool isZero() const { return length == 0; }
};

/// Builds the logarithm tables unless they exist: 0 when they are ready, 1 when memory is short.
[[nodiscard]] int gfInit();

/// Frees the tables, which nobody may be using.
void gfFinish();

void gfPrint(std::FILE* stream, const char* name, const gfElement& p);

/// Draws from `rand`, which suits tests and no secret.
void gfRandom(gfElement& p);

bool gfEqual(const gfElement& p, const gfElement& q);
void gfClear(gfElement& p);
void gfCopy(gfElement& p, const gfElement& q);

/// p = q + r; p may be either of them.
void gfAdd(gfElement& p, const gfElement& q, const gfElement& r);

/// r = p * q; r is neither of them.
void gfMultiply(gfElement& r, const gfElement& p, const gfElement& q);

/// Brings a polynomial of any length into normal form.
void gfReducePolynomial(gfElement& p);

/// r = p * p; r may be p.
void gfSquare(gfElement& r, const gfElement& p);

/// p /= b, for a base-field value that is not zero.
void gfSmallDiv(gfElement& p, uint16_t b);

/// b = 1 / a; b is not a. Returns 1 and leaves b when a is zero, else 0.
int gfInvert(gfElement& b, const gfElement& a);

/// a += alpha * X^j * b, not reduced, for a base-field value alpha that is not zero.
void gfAddMul(gfElement& a, uint16_t alpha, int j, const gfElement& b);

/// The square root of the base-field value b.
void gfSquareRoot(gfElement& p, uint16_t b);

int gfTrace(const gfElement& p);

/// Solves p * p + p = beta, whose other solution is p + 1; p is not beta. Returns 1 when there is none.
int gfQuadSolve(gfElement& p, const gfElement& beta);

/// The lowest bit of the constant coefficient, which tells the two solutions of gfQuadSolve apart.
int gfYbit(const gfElement& p);

// An element as the integer whose digits in base 2^15 are its coefficients.
void gfPack(const gfElement& p, vlInteger& k);
void gfUnpack(gfElement& p, const vlInteger& k);
