#include "crypto/long_integer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>

namespace {

constexpr int kWordBits = vlInteger::kWordBits;

uint32_t wordAt(const vlInteger& p, unsigned index) { return index < p.length ? p.words[index] : 0; }

void appendCarry(vlInteger& p, uint32_t carry) {
  if (carry != 0 && p.length < vlInteger::kCapacity) p.words[p.length++] = carry;
}

/// `factor` is at most 2^16, so that a word's product and its carry fit in 32 bits.
void scale(vlInteger& p, uint32_t factor) {
  uint32_t carry = 0;
  for (int i = 0; i < p.length; ++i) {
    carry += p.words[i] * factor;
    p.words[i] = carry;
    carry >>= kWordBits;
  }
  appendCarry(p, carry);
}

}  // namespace

void vlPrint(std::FILE* stream, const char* name, const vlInteger& p) {
  std::fputs(name, stream);
  for (int i = p.length - 1; i >= 0; --i) std::fprintf(stream, "%04x", p.words[i]);
  std::fputc('\n', stream);
}

void vlRandom(vlInteger& p) {
  p.length = VL_UNITS;
  std::generate_n(p.words.begin(), p.length, std::rand);
  p.trim();
}

bool vlEqual(const vlInteger& p, const vlInteger& q) {
  return p.length == q.length && std::equal(p.words.begin(), p.words.begin() + p.length, q.words.begin());
}

bool vlGreater(const vlInteger& p, const vlInteger& q) {
  if (p.length != q.length) return p.length > q.length;
  for (int i = p.length - 1; i >= 0; --i) {
    if (p.words[i] != q.words[i]) return p.words[i] > q.words[i];
  }
  return false;
}

void vlClear(vlInteger& p) { p = {}; }

void vlCopy(vlInteger& p, const vlInteger& q) { p = q; }

void vlShortSet(vlInteger& p, uint16_t u) { p = {1, {u}}; }

int vlNumBits(const vlInteger& p) {
  const uint16_t top = p.length == 0 ? 0 : p.words[p.length - 1];
  return top == 0 ? 0 : kWordBits * p.length - std::countl_zero(top);
}

bool vlTakeBit(const vlInteger& p, unsigned i) {
  return ((wordAt(p, i / kWordBits) >> (i % kWordBits)) & 1) != 0;
}

void vlAdd(vlInteger& u, const vlInteger& v) {
  const uint16_t length = std::max(u.length, v.length);
  uint32_t carry = 0;
  for (int i = 0; i < length; ++i) {
    carry += wordAt(u, i) + wordAt(v, i);
    u.words[i] = carry;
    carry >>= kWordBits;
  }
  u.length = length;
  appendCarry(u, carry);
}

void vlSubtract(vlInteger& u, const vlInteger& v) {
  bool borrow = false;
  for (int i = 0; i < u.length; ++i) {
    const uint32_t taken = wordAt(v, i) + borrow;
    borrow = taken > u.words[i];
    u.words[i] -= taken;
  }
  assert(!borrow);
  u.trim();
}

void vlShortLshift(vlInteger& p, int n) {
  assert(n >= 0 && n <= kWordBits);
  scale(p, uint32_t{1} << n);
}

void vlShortRshift(vlInteger& p, int n) {
  assert(n >= 0 && n <= kWordBits);
  for (int i = 0; i < p.length; ++i) p.words[i] = (wordAt(p, i + 1) << kWordBits | p.words[i]) >> n;
  p.trim();
}

int vlShortMultiply(vlInteger& p, const vlInteger& q, uint16_t d) {
  if (q.length > VL_UNITS) {
    std::printf("ERROR: not enough room for multiplication\nq[0] = %d, VL_UNITS=%d\n", q.length, VL_UNITS);
    return -1;
  }
  p = d == 0 ? vlInteger{} : q;
  scale(p, d);
  return 0;
}

void vlRemainder(vlInteger& u, const vlInteger& v) {
  assert(vlNumBits(v) > 0);
  vlInteger multiple = v;
  int shifts = 0;
  for (; vlNumBits(u) > vlNumBits(multiple); ++shifts) vlShortLshift(multiple, 1);
  for (; shifts >= 0; --shifts, vlShortRshift(multiple, 1)) {
    if (!vlGreater(multiple, u)) vlSubtract(u, multiple);
  }
}

void vlMulMod(vlInteger& u, const vlInteger& v, const vlInteger& w, const vlInteger& m) {
  vlInteger sum;
  vlInteger term = w;
  for (int bit = 0; bit < kWordBits * v.length; ++bit) {
    vlRemainder(term, m);
    if (vlTakeBit(v, bit)) {
      vlAdd(sum, term);
      vlRemainder(sum, m);
    }
    vlShortLshift(term, 1);
  }
  u = sum;
}
