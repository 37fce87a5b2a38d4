#include "crypto/aes_block.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "utils/base/byte_cursor.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ORBEL_AES_INSTRUCTIONS 1
#else
#define ORBEL_AES_INSTRUCTIONS 0
#endif

namespace {

using Box = std::array<uint8_t, 256>;
using State = std::array<uint32_t, 4>;

/// For each row: what a byte of that row contributes to its column after substitution and mixing.
using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

/// Multiplication by x in GF(2^8), modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t timesX(uint8_t value) { return (value << 1) ^ ((value & 0x80) != 0 ? 0x1b : 0); }

constexpr uint8_t product(uint8_t value, uint8_t factor) {
  uint8_t sum = 0;
  for (; factor != 0; factor >>= 1, value = timesX(value)) {
    if ((factor & 1) != 0) sum ^= value;
  }
  return sum;
}

constexpr uint8_t affineMap(uint8_t b) {
  return b ^ std::rotl(b, 1) ^ std::rotl(b, 2) ^ std::rotl(b, 3) ^ std::rotl(b, 4) ^ 0x63;
}

/// The affine map of each byte's inverse. The powers of a generator and of its inverse pair them all.
constexpr Box kSBox = [] {
  constexpr uint8_t kGenerator = 0x03;
  constexpr uint8_t kGeneratorInverse = 0xf6;
  Box box{affineMap(0)};
  uint8_t value = 1;
  uint8_t inverse = 1;
  do {
    box[value] = affineMap(inverse);
    value = product(value, kGenerator);
    inverse = product(inverse, kGeneratorInverse);
  } while (value != 1);
  return box;
}();

constexpr Box kInverseSBox = [] {
  Box box{};
  for (size_t value = 0; value < box.size(); ++value) box[kSBox[value]] = value;
  return box;
}();

constexpr RoundTables roundTables(const Box& box, std::array<uint8_t, 4> mixFactors) {
  RoundTables tables{};
  for (size_t value = 0; value < box.size(); ++value) {
    uint32_t column = 0;
    for (const uint8_t factor : mixFactors) column = column << 8 | product(box[value], factor);
    for (int row = 0; row < 4; ++row) tables[row][value] = std::rotr(column, 8 * row);
  }
  return tables;
}

constexpr RoundTables kEncryptTables = roundTables(kSBox, {2, 1, 1, 3});
constexpr RoundTables kDecryptTables = roundTables(kInverseSBox, {14, 9, 13, 11});
constexpr uint8_t kRoundConstants[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

constexpr uint8_t byteAt(uint32_t column, int row) { return column >> (24 - 8 * row); }

/// A column whose rows come from the four given columns, substituted.
uint32_t substituted(const Box& box, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return uint32_t{box[byteAt(a, 0)]} << 24 | box[byteAt(b, 1)] << 16 | box[byteAt(c, 2)] << 8 |
         box[byteAt(d, 3)];
}

uint32_t substituted(uint32_t column) { return substituted(kSBox, column, column, column, column); }

/// A column whose rows come from the four given columns, substituted and mixed.
uint32_t mixed(const RoundTables& tables, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return tables[0][byteAt(a, 0)] ^ tables[1][byteAt(b, 1)] ^ tables[2][byteAt(c, 2)] ^
         tables[3][byteAt(d, 3)];
}

uint32_t loadColumn(const uint8_t* bytes) {
  uint32_t column;
  std::memcpy(&column, bytes, sizeof column);
  return orbel::inByteOrder(column, std::endian::big);
}

/// Applies `column` to the state with its rows shifted by `kShift` columns each, and adds the round key.
template <int kShift, typename Column>
[[gnu::always_inline]] inline State round(const State& s, const uint32_t* key, Column column) {
  const auto at = [&](int c) {
    return column(s[c], s[(c + kShift) & 3], s[(c + 2 * kShift) & 3], s[(c + 3 * kShift) & 3]) ^ key[c];
  };
  return {at(0), at(1), at(2), at(3)};
}

/// Both ciphers. `kDirection` is 1 forward; the inverse, -1, shifts rows and walks the keys backward.
template <int kDirection>
AesBlock transform(const RoundTables& tables, const Box& box, const AesSchedule& schedule,
                   const AesBlock& in) {
  const uint32_t* key = &schedule.columns[kDirection > 0 ? 0 : 4 * schedule.rounds];
  State state = {loadColumn(&in[0]) ^ key[0], loadColumn(&in[4]) ^ key[1], loadColumn(&in[8]) ^ key[2],
                 loadColumn(&in[12]) ^ key[3]};
  for (int remaining = schedule.rounds; remaining > 1; --remaining) {
    key += 4 * kDirection;
    state = round<kDirection>(state, key, [&](auto... columns) { return mixed(tables, columns...); });
  }
  key += 4 * kDirection;
  state = round<kDirection>(state, key, [&](auto... columns) { return substituted(box, columns...); });
  for (uint32_t& column : state) column = orbel::inByteOrder(column, std::endian::big);
  return std::bit_cast<AesBlock>(state);
}

#if ORBEL_AES_INSTRUCTIONS
#define ORBEL_AES_TARGET [[gnu::target("aes,ssse3")]]

/// The instructions take a round key as the bytes of its four columns in order.
ORBEL_AES_TARGET __m128i roundKey(const AesSchedule& schedule, int round) {
  const __m128i columns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&schedule.columns[4 * round]));
  return _mm_shuffle_epi8(columns, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}

/// Blocks in flight at once: each round's instruction waits for the one before, but not for other blocks.
constexpr size_t kInterleaved = 4;

/// The round keys in the instructions' order, walked forward or, for decryption, backward.
struct InstructionKeys {
  ORBEL_AES_TARGET InstructionKeys(const AesSchedule& schedule, bool backward) : rounds(schedule.rounds) {
    for (int round = 0; round <= rounds; ++round)
      keys[round] = roundKey(schedule, backward ? rounds - round : round);
  }

  int rounds;
  __m128i keys[AesSchedule::kMaxRounds + 1];
};

template <size_t kCount, bool kDecrypt>
ORBEL_AES_TARGET void transformSome(const InstructionKeys& k, uint8_t* blocks) {
  __m128i states[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    states[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + i * kAesBlockBytes)),
                              k.keys[0]);
  }
  for (int round = 1; round < k.rounds; ++round) {
    for (__m128i& state : states) {
      state = kDecrypt ? _mm_aesdec_si128(state, k.keys[round]) : _mm_aesenc_si128(state, k.keys[round]);
    }
  }
  for (size_t i = 0; i < kCount; ++i) {
    const __m128i last = kDecrypt ? _mm_aesdeclast_si128(states[i], k.keys[k.rounds])
                                  : _mm_aesenclast_si128(states[i], k.keys[k.rounds]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks + i * kAesBlockBytes), last);
  }
}

template <bool kDecrypt>
ORBEL_AES_TARGET void eachWithInstructions(const AesSchedule& schedule, std::span<uint8_t> blocks) {
  const InstructionKeys keys(schedule, kDecrypt);
  size_t offset = 0;
  for (; offset + kInterleaved * kAesBlockBytes <= blocks.size(); offset += kInterleaved * kAesBlockBytes) {
    transformSome<kInterleaved, kDecrypt>(keys, &blocks[offset]);
  }
  for (; offset < blocks.size(); offset += kAesBlockBytes) transformSome<1, kDecrypt>(keys, &blocks[offset]);
}
#endif

template <AesBlock (*kTransform)(const AesSchedule&, const AesBlock&)>
void eachWithTables(const AesSchedule& schedule, std::span<uint8_t> blocks) {
  for (size_t offset = 0; offset < blocks.size(); offset += kAesBlockBytes) {
    AesBlock block;
    std::memcpy(block.data(), &blocks[offset], kAesBlockBytes);
    std::memcpy(&blocks[offset], kTransform(schedule, block).data(), kAesBlockBytes);
  }
}

AesBlock encryptWithTables(const AesSchedule& schedule, const AesBlock& plain) {
  return transform<1>(kEncryptTables, kSBox, schedule, plain);
}

AesBlock decryptWithTables(const AesSchedule& schedule, const AesBlock& encrypted) {
  return transform<-1>(kDecryptTables, kInverseSBox, schedule, encrypted);
}

}  // namespace

AesSchedule aesExpandKey(std::span<const uint8_t> key) {
  assert(key.size() == 16 || key.size() == 24 || key.size() == 32);
  const int keyColumns = key.size() / 4;
  AesSchedule schedule{.rounds = keyColumns + 6};
  auto& columns = schedule.columns;
  for (int i = 0; i < keyColumns; ++i) columns[i] = loadColumn(&key[4 * i]);
  for (int i = keyColumns; i < 4 * (schedule.rounds + 1); ++i) {
    uint32_t column = columns[i - 1];
    if (i % keyColumns == 0) {
      column = substituted(std::rotl(column, 8)) ^ uint32_t { kRoundConstants[i / keyColumns - 1] } << 24;
    } else if (keyColumns > 6 && i % keyColumns == 4) {
      column = substituted(column);
    }
    columns[i] = columns[i - keyColumns] ^ column;
  }
  return schedule;
}

void aesKeyToDecrypt(AesSchedule& schedule) {
  for (int i = 4; i < 4 * schedule.rounds; ++i) {
    // The tables undo this substitution, which leaves the inverse mixing alone.
    const uint32_t column = substituted(schedule.columns[i]);
    schedule.columns[i] = mixed(kDecryptTables, column, column, column, column);
  }
}

bool aesHasInstructions() {
#if ORBEL_AES_INSTRUCTIONS
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3");
  }();
  return has;
#else
  return false;
#endif
}

AesBlock aesEncryptBlock(const AesSchedule& schedule, const AesBlock& plain) {
  return aesEncryptBlock(schedule, plain, aesHasInstructions() ? AesEngine::Instructions : AesEngine::Tables);
}

AesBlock aesDecryptBlock(const AesSchedule& schedule, const AesBlock& encrypted) {
  return aesDecryptBlock(schedule, encrypted,
                         aesHasInstructions() ? AesEngine::Instructions : AesEngine::Tables);
}

// A schedule that was never expanded has no rounds, and the tables' answer for it stays the answer.
AesBlock aesEncryptBlock(const AesSchedule& schedule, const AesBlock& plain, AesEngine engine) {
#if ORBEL_AES_INSTRUCTIONS
  if (engine == AesEngine::Instructions && schedule.rounds > 0) {
    AesBlock block = plain;
    eachWithInstructions<false>(schedule, block);
    return block;
  }
#endif
  return encryptWithTables(schedule, plain);
}

AesBlock aesDecryptBlock(const AesSchedule& schedule, const AesBlock& encrypted, AesEngine engine) {
#if ORBEL_AES_INSTRUCTIONS
  if (engine == AesEngine::Instructions && schedule.rounds > 0) {
    AesBlock block = encrypted;
    eachWithInstructions<true>(schedule, block);
    return block;
  }
#endif
  return decryptWithTables(schedule, encrypted);
}

void aesEncryptEach(const AesSchedule& schedule, std::span<uint8_t> blocks) {
  assert(blocks.size() % kAesBlockBytes == 0);
#if ORBEL_AES_INSTRUCTIONS
  if (aesHasInstructions() && schedule.rounds > 0) return eachWithInstructions<false>(schedule, blocks);
#endif
  eachWithTables<encryptWithTables>(schedule, blocks);
}

void aesDecryptEach(const AesSchedule& schedule, std::span<uint8_t> blocks) {
  assert(blocks.size() % kAesBlockBytes == 0);
#if ORBEL_AES_INSTRUCTIONS
  if (aesHasInstructions() && schedule.rounds > 0) return eachWithInstructions<true>(schedule, blocks);
#endif
  eachWithTables<decryptWithTables>(schedule, blocks);
}
