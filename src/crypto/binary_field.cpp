#include "crypto/binary_field.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace {

constexpr int kDegree = gfElement::kDegree;
constexpr int kCoefficientBits = gfElement::kCoefficientBits;

/// The middle term of the modulus X^17 + X^3 + 1.
constexpr int kMiddlePower = 3;

/// GF(2^15), which multiplies by adding logarithms to the base x.
class BaseField {
 public:
  static constexpr uint32_t kGroupOrder = gfElement::kCoefficientMask;
  static constexpr uint32_t kLogOfZero = kGroupOrder;

  BaseField() {
    constexpr uint32_t kModulus = 0x8003;
    uint32_t power = 1;
    for (uint16_t& entry : antilog_) {
      entry = power;
      power <<= 1;
      if (power > gfElement::kCoefficientMask) power ^= kModulus;
    }
    log_[0] = kLogOfZero;
    for (uint32_t i = 0; i < kGroupOrder; ++i) log_[antilog_[i]] = i;
  }

  uint32_t log(uint16_t value) const { return log_[value]; }

  /// x^exponent, for an exponent of at most twice the group's order. That order is 2^15 - 1, so adding
  /// the carry back in reduces the exponent without a division.
  uint16_t antilog(uint32_t exponent) const {
    return antilog_[(exponent & kGroupOrder) + (exponent >> kCoefficientBits)];
  }

  /// value * x^exponent.
  uint16_t scaled(uint16_t value, uint32_t exponent) const {
    return value == 0 ? 0 : antilog(log(value) + exponent);
  }

  uint16_t quotient(uint16_t value, uint16_t divisor) const {
    return scaled(value, kGroupOrder - log(divisor));
  }

 private:
  std::array<uint16_t, kGroupOrder + 1> log_;
  std::array<uint16_t, kGroupOrder + 1> antilog_;
};

std::mutex setUpMutex;

/// Not freed at exit, when other threads may still compute.
const BaseField* tables = nullptr;

const BaseField& baseField() {
  assert(tables != nullptr);
  return *tables;
}

void trim(gfElement& p) {
  int length = p.length;
  while (length > 0 && p.coefficients[length - 1] == 0) --length;
  p.length = length;
}

void extend(gfElement& p, int length) {
  for (; p.length < length; ++p.length) p.coefficients[p.length] = 0;
}

uint16_t top(const gfElement& p) { return p.coefficients[p.length - 1]; }

}  // namespace

int gfInit() {
  const std::lock_guard lock(setUpMutex);
  if (tables == nullptr) tables = new (std::nothrow) BaseField;
  return tables == nullptr ? 1 : 0;
}

void gfFinish() {
  const std::lock_guard lock(setUpMutex);
  delete std::exchange(tables, nullptr);
}

void gfPrint(std::FILE* stream, const char* name, const gfElement& p) {
  std::fprintf(stream, "%s = %s", name, p.isZero() ? "0" : "");
  const char* separator = "";
  for (int power = p.length - 1; power >= 0; --power) {
    if (p.coefficients[power] == 0) continue;
    std::fprintf(stream, "%s%04X", std::exchange(separator, " + "), p.coefficients[power]);
    if (power >= 1) std::fputc('x', stream);
    if (power >= 2) std::fprintf(stream, "^%d", power);
  }
  std::fputc('\n', stream);
}

void gfRandom(gfElement& p) {
  p.length = kDegree;
  std::generate_n(p.coefficients.begin(), p.length, [] { return std::rand() & gfElement::kCoefficientMask; });
  trim(p);
}

bool gfEqual(const gfElement& p, const gfElement& q) {
  return p.length == q.length &&
         std::equal(p.coefficients.begin(), p.coefficients.begin() + p.length, q.coefficients.begin());
}

void gfClear(gfElement& p) { p = {}; }

void gfCopy(gfElement& p, const gfElement& q) { p = q; }

void gfAdd(gfElement& p, const gfElement& q, const gfElement& r) {
  gfElement sum = q.length < r.length ? r : q;
  const gfElement& shorter = q.length < r.length ? q : r;
  for (int i = 0; i < shorter.length; ++i) sum.coefficients[i] ^= shorter.coefficients[i];
  trim(sum);
  p = sum;
}

void gfMultiply(gfElement& r, const gfElement& p, const gfElement& q) {
  assert(&r != &p && &r != &q && p.length <= kDegree && q.length <= kDegree);
  r = {};
  if (p.isZero() || q.isZero()) return;
  const BaseField& field = baseField();
  const int length = q.length;
  std::array<uint32_t, kDegree> logs;
  for (int j = 0; j < length; ++j) logs[j] = field.log(q.coefficients[j]);
  for (int i = 0; i < p.length; ++i) {
    if (p.coefficients[i] == 0) continue;
    const uint32_t log = field.log(p.coefficients[i]);
    for (int j = 0; j < length; ++j) {
      if (logs[j] != BaseField::kLogOfZero) r.coefficients[i + j] ^= field.antilog(log + logs[j]);
    }
  }
  r.length = p.length + length - 1;
  gfReducePolynomial(r);
}

void gfReducePolynomial(gfElement& p) {
  for (int power = p.length - 1; power >= kDegree; --power) {
    const uint16_t coefficient = std::exchange(p.coefficients[power], 0);
    p.coefficients[power - kDegree] ^= coefficient;
    p.coefficients[power - kDegree + kMiddlePower] ^= coefficient;
  }
  p.length = std::min<int>(p.length, kDegree);
  trim(p);
}

void gfSquare(gfElement& r, const gfElement& p) {
  assert(p.length <= kDegree);
  const BaseField& field = baseField();
  const int length = p.length;
  for (int i = length - 1; i >= 0; --i) {
    r.coefficients[2 * i] = field.scaled(p.coefficients[i], field.log(p.coefficients[i]));
    r.coefficients[2 * i + 1] = 0;
  }
  r.length = 2 * length;
  gfReducePolynomial(r);
}

void gfSmallDiv(gfElement& p, uint16_t b) {
  assert(b != 0);
  const BaseField& field = baseField();
  for (int i = 0; i < p.length; ++i) p.coefficients[i] = field.quotient(p.coefficients[i], b);
}

void gfAddMul(gfElement& a, uint16_t alpha, int j, const gfElement& b) {
  assert(alpha != 0 && b.length + j <= std::ssize(a.coefficients));
  const BaseField& field = baseField();
  const uint32_t log = field.log(alpha);
  const int length = b.length;
  extend(a, length + j);
  for (int i = 0; i < length; ++i) a.coefficients[i + j] ^= field.scaled(b.coefficients[i], log);
  trim(a);
}

int gfInvert(gfElement& b, const gfElement& a) {
  assert(&b != &a);
  if (a.isZero()) return 1;

  // Euclid's algorithm. In each row, remainder = factor * a modulo the field's polynomial.
  struct Row {
    gfElement remainder;
    gfElement factor;
  };
  Row rows[] = {{a, gfElement::constant(1)}, {{.length = kDegree + 1}, {}}};
  for (const int power : {0, kMiddlePower, kDegree}) rows[1].remainder.coefficients[power] = 1;

  Row* current = &rows[0];
  Row* other = &rows[1];
  while (current->remainder.length > 1) {
    if (current->remainder.length < other->remainder.length) std::swap(current, other);
    const int shift = current->remainder.length - other->remainder.length;
    const uint16_t alpha = baseField().quotient(top(current->remainder), top(other->remainder));
    gfAddMul(current->remainder, alpha, shift, other->remainder);
    gfAddMul(current->factor, alpha, shift, other->factor);
  }
  b = current->factor;
  gfSmallDiv(b, top(current->remainder));
  explicit_bzero(rows, sizeof rows);
  return 0;
}

void gfSquareRoot(gfElement& p, uint16_t b) {
  p = gfElement::constant(b);
  for (int i = 1; i < gfElement::kBits; ++i) gfSquare(p, p);
}

// Of the 255 basis elements only 1 has the trace 1.
int gfTrace(const gfElement& p) { return gfYbit(p); }

int gfQuadSolve(gfElement& p, const gfElement& beta) {
  assert(&p != &beta);
  if (gfTrace(beta) != 0) return 1;
  // The half-trace: the sum of beta^(4^i).
  p = beta;
  for (int i = 0; i < gfElement::kBits / 2; ++i) {
    gfSquare(p, p);
    gfSquare(p, p);
    gfAdd(p, p, beta);
  }
  return 0;
}

int gfYbit(const gfElement& p) { return p.isZero() ? 0 : p.coefficients[0] & 1; }

void gfPack(const gfElement& p, vlInteger& k) {
  k = {};
  for (int power = p.length - 1; power >= 0; --power) {
    vlShortLshift(k, kCoefficientBits);
    vlAdd(k, {1, {p.coefficients[power]}});
  }
}

void gfUnpack(gfElement& p, const vlInteger& k) {
  p = {};
  vlInteger rest = k;
  for (rest.trim(); rest.length > 0; vlShortRshift(rest, kCoefficientBits)) {
    p.coefficients[p.length++] = rest.words[0] & gfElement::kCoefficientMask;
  }
}
