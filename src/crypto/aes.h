#pragma once

// AES keys made from hexadecimal text, and the modes of operation. The block operations only read their
// instances, so threads may share them.

#include <array>
#include <cstdint>
#include <span>

#include "crypto/aes_block.h"

enum AesDirection : uint8_t { kAesEncrypt = 0, kAesDecrypt = 1 };
enum AesMode : uint64_t { kAesEcb = 1, kAesCbc = 2, kAesCfb1 = 3 };

enum AesStatus : int {
  kAesSuccess = 1,
  kAesBadDirection = -1,
  kAesBadKey = -2,  ///< a length other than 128, 192 or 256 bits, or a text that is not hexadecimal
  kAesNoKeyInstance = -3,
  kAesBadMode = -4,
  kAesBadState = -5,  ///< a missing instance, a key of the wrong direction or an unknown mode
  kAesBadVector = -7,
};

struct AesKeyInstance {
  static constexpr int kMaxKeyBits = 256;

  AesDirection direction = kAesEncrypt;
  int32_t keyLength = 0;  ///< in bits
  std::array<char, kMaxKeyBits / 4 + 1> keyText{};
  int32_t blockLength = 0;  ///< in bits; set by the caller
  AesSchedule roundKeys;
};

struct AesCipherInstance {
  AesMode mode{};
  AesBlock iv{};
  int32_t blockLength = 0;  ///< in bits; set by the caller
};

/// Reads `keyLength` / 4 digits of `keyText`, or of the instance's own text when that is null.
[[nodiscard]] int makeKey(AesKeyInstance* key, int direction, int keyLength, const char* keyText);

/// Reads 32 digits of `ivText`; a null text keeps the instance's vector.
[[nodiscard]] int cipherInit(AesCipherInstance* cipher, int mode, const char* ivText);

// These two process the whole blocks among `inputBits` and return their number of bits, or kAesBadState.
// Every call starts its chain at the instance's vector. `output` may be `input`. One-bit cipher feedback
// (NIST SP 800-38A) decrypts with a key of either direction.
int blockEncrypt(const AesCipherInstance* cipher, const AesKeyInstance* key, const uint8_t* input,
                 int inputBits, uint8_t* output);
int blockDecrypt(const AesCipherInstance* cipher, const AesKeyInstance* key, const uint8_t* input,
                 int inputBits, uint8_t* output);

// These do in place what the two above do to each block of `blocks` alone, so that every block starts its
// chain at the vector; they take whole blocks. They return kAesSuccess, or kAesBadState where the above do.
int blockEncryptEach(const AesCipherInstance* cipher, const AesKeyInstance* key, std::span<uint8_t> blocks);
int blockDecryptEach(const AesCipherInstance* cipher, const AesKeyInstance* key, std::span<uint8_t> blocks);
