#pragma once

// AES on one block, as published in FIPS-197.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kAesBlockBytes = 16;
inline constexpr int kAesBlockBits = 128;

using AesBlock = std::array<uint8_t, kAesBlockBytes>;

/// An expanded key: `rounds` + 1 round keys of four big-endian columns each.
struct AesSchedule {
  static constexpr int kMaxRounds = 14;

  int rounds = 0;
  std::array<uint32_t, 4 * (kMaxRounds + 1)> columns{};
};

/// `key` has 16, 24 or 32 bytes.
AesSchedule aesExpandKey(std::span<const uint8_t> key);

/// Turns an expanded key into that of the equivalent inverse cipher, which aesDecryptBlock needs.
void aesKeyToDecrypt(AesSchedule& schedule);

/// How a block is computed. Both ways give the same blocks; the instructions are the processor's own
/// AES rounds, and much the faster.
enum class AesEngine : uint8_t { Tables, Instructions };

/// Whether this processor has the AES instructions, which the block functions then use.
bool aesHasInstructions();

AesBlock aesEncryptBlock(const AesSchedule& schedule, const AesBlock& plain);
AesBlock aesDecryptBlock(const AesSchedule& schedule, const AesBlock& encrypted);

/// `engine` is Instructions only where aesHasInstructions().
AesBlock aesEncryptBlock(const AesSchedule& schedule, const AesBlock& plain, AesEngine engine);
AesBlock aesDecryptBlock(const AesSchedule& schedule, const AesBlock& encrypted, AesEngine engine);

// These transform each of the whole blocks in `blocks` on its own and in place, as the functions above do
// one at a time. The instructions work on several at once.
void aesEncryptEach(const AesSchedule& schedule, std::span<uint8_t> blocks);
void aesDecryptEach(const AesSchedule& schedule, std::span<uint8_t> blocks);
