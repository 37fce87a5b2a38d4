#pragma once

// Unsigned integers of a few hundred bits, with as much arithmetic as the curve needs. Nothing allocates.

#include <array>
#include <cstdint>
#include <cstdio>

/// The number of words that operations are meant to be given. Sums and shifts may reach one more.
inline constexpr int VL_UNITS = 17;

/// In normal form the top word is not zero, and zero has no words.
struct vlInteger {
  static constexpr int kWordBits = 16;
  static constexpr int kCapacity = VL_UNITS + 1;

  uint16_t length = 0;
  std::array<uint16_t, kCapacity> words{};  ///< least significant first

  /// Brings the value into normal form.
  void trim() {
    while (length > 0 && words[length - 1] == 0) --length;
  }
};

void vlPrint(std::FILE* stream, const char* name, const vlInteger& p);

/// Draws from `rand`, which suits tests and no secret.
void vlRandom(vlInteger& p);

/// Compares lengths too, so the two forms of zero differ.
bool vlEqual(const vlInteger& p, const vlInteger& q);
bool vlGreater(const vlInteger& p, const vlInteger& q);

void vlClear(vlInteger& p);
void vlCopy(vlInteger& p, const vlInteger& q);

/// Gives one word, also for zero.
void vlShortSet(vlInteger& p, uint16_t u);

int vlNumBits(const vlInteger& p);
bool vlTakeBit(const vlInteger& p, unsigned i);

/// u += v. A carry beyond the capacity is dropped.
void vlAdd(vlInteger& u, const vlInteger& v);

/// u -= v, where v is at most u.
void vlSubtract(vlInteger& u, const vlInteger& v);

// Shifts by 0 to 16 bits. Bits beyond the capacity are dropped.
void vlShortLshift(vlInteger& p, int n);
void vlShortRshift(vlInteger& p, int n);

/// p = q * d. Complains on standard output and returns -1 when q has more than VL_UNITS words.
int vlShortMultiply(vlInteger& p, const vlInteger& q, uint16_t d);

/// u %= v, where v is not zero.
void vlRemainder(vlInteger& u, const vlInteger& v);

/// u = v * w mod m, where m is not zero.
void vlMulMod(vlInteger& u, const vlInteger& v, const vlInteger& w, const vlInteger& m);
