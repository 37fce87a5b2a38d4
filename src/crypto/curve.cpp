#include "crypto/curve.h"

#include <cassert>

namespace {

constexpr uint16_t kCurveB = 161;

gfElement operator+(gfElement p, const gfElement& q) {
  gfAdd(p, p, q);
  return p;
}

gfElement operator*(const gfElement& p, const gfElement& q) {
  gfElement product;
  gfMultiply(product, p, q);
  return product;
}

gfElement operator/(const gfElement& p, const gfElement& q) {
  assert(!q.isZero());
  gfElement inverse;
  gfInvert(inverse, q);
  return p * inverse;
}

gfElement square(gfElement p) {
  gfSquare(p, p);
  return p;
}

void printWords(std::FILE* stream, const gfElement& p) {
  for (int word = p.length; word > 0; --word)
    std::fprintf(stream, "%d:%04X ", word, p.coefficients[word - 1]);
}

}  // namespace

void curveClear(curvePoint& p) { p = {}; }

void curveCopy(curvePoint& p, const curvePoint& q) { p = q; }

bool curveEqual(const curvePoint& p, const curvePoint& q) { return gfEqual(p.x, q.x) && gfEqual(p.y, q.y); }

bool curveCheck(const curvePoint& p) {
  return gfEqual(square(p.y) + p.x * p.y, square(p.x) * p.x + gfElement::constant(kCurveB));
}

void curvePrint(std::FILE* stream, const char* name, const curvePoint& p) {
  std::fprintf(stream, "%s = ( ", name);
  printWords(stream, p.x);
  std::fputs(", ", stream);
  printWords(stream, p.y);
  std::fputs(")\n", stream);
}

void curveRandom(curvePoint& p) {
  do {
    gfRandom(p.x);
  } while (!curveSolveY(p, 0));
}

bool curveSolveY(curvePoint& p, int ybit) {
  if (p.x.isZero()) {
    gfSquareRoot(p.y, kCurveB);
    return true;
  }
  // With z = y / x the curve's equation reads z^2 + z = x + b / x^2.
  gfElement z;
  if (gfQuadSolve(z, p.x + gfElement::constant(kCurveB) / square(p.x)) != 0) return false;
  p.y = p.x * (z + gfElement::constant(gfYbit(z) != ybit));
  return true;
}

int curveYbit(const curvePoint& p) { return p.x.isZero() ? 0 : gfYbit(p.y / p.x); }

void curveNegate(curvePoint& p) { p.y = p.x + p.y; }

void curveAdd(curvePoint& p, const curvePoint& q) {
  if (q.isIdentity()) return;
  if (p.isIdentity()) {
    p = q;
  } else if (!gfEqual(p.x, q.x)) {
    const gfElement xSum = p.x + q.x;
    const gfElement slope = (p.y + q.y) / xSum;
    const gfElement x = square(slope) + slope + xSum;
    p = {x, (p.x + x) * slope + x + p.y};
  } else if (gfEqual(p.y, q.y)) {
    curveDouble(p);
  } else {
    curveClear(p);
  }
}

void curveSubtract(curvePoint& p, const curvePoint& q) { curveAdd(p, {q.x, q.x + q.y}); }

void curveDouble(curvePoint& p) {
  if (p.x.isZero()) return curveClear(p);
  const gfElement slope = p.x + p.y / p.x;
  const gfElement x = square(slope) + slope;
  p = {x, square(p.x) + slope * x + x};
}

void curveMultiply(curvePoint& p, const vlInteger& k) {
  assert(k.length <= VL_UNITS);
  // 2k = 3k - k, so the differences of their bits are signed digits of k, two thirds of them zero.
  vlInteger triple;
  vlShortMultiply(triple, k, 3);
  const int bits = vlNumBits(triple);
  curvePoint power = p;
  curveClear(p);
  for (int i = 1; i < bits; ++i) {
    if (i > 1) curveDouble(power);
    const int digit = vlTakeBit(triple, i) - vlTakeBit(k, i);
    if (digit > 0) curveAdd(p, power);
    if (digit < 0) curveSubtract(p, power);
  }
}

void curvePack(const curvePoint& p, vlInteger& k) {
  gfPack(p.x, k);
  vlShortLshift(k, 1);
  if (p.x.isZero() ? !p.y.isZero() : curveYbit(p) != 0) vlAdd(k, {1, {1}});
}

bool curveUnpack(curvePoint& p, const vlInteger& k) {
  const bool ybit = vlTakeBit(k, 0);
  vlInteger x = k;
  vlShortRshift(x, 1);
  curveClear(p);
  if (vlNumBits(x) > gfElement::kBits) return false;
  gfUnpack(p.x, x);
  return (p.x.isZero() && !ybit) || curveSolveY(p, ybit);
}
