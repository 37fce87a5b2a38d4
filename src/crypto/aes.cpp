#include "crypto/aes.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

namespace {

/// Fills `bytes` from pairs of digits. Stops at the first pair that is none, such as the text's end.
bool readHex(const char* text, std::span<uint8_t> bytes) {
  for (uint8_t& byte : bytes) {
    uint8_t value = 0;
    if (text[0] == '\0' || std::from_chars(text, text + 2, value, 16).ptr != text + 2) return false;
    byte = value;
    text += 2;
  }
  return true;
}

std::optional<AesSchedule> forwardSchedule(const AesKeyInstance& key) {
  std::array<uint8_t, AesKeyInstance::kMaxKeyBits / 8> storage;
  const auto bytes = std::span(storage).first(key.keyLength / 8);
  if (!readHex(key.keyText.data(), bytes)) return std::nullopt;
  return aesExpandKey(bytes);
}

AesBlock exclusiveOr(AesBlock block, const AesBlock& other) {
  for (size_t i = 0; i < block.size(); ++i) block[i] ^= other[i];
  return block;
}

template <typename Transform>
int eachBlock(const uint8_t* input, int inputBits, uint8_t* output, Transform transform) {
  const int blocks = std::max(inputBits, 0) / kAesBlockBits;
  for (int i = 0; i < blocks; ++i) {
    AesBlock block;
    std::memcpy(block.data(), input + i * kAesBlockBytes, kAesBlockBytes);
    std::memcpy(output + i * kAesBlockBytes, transform(block).data(), kAesBlockBytes);
  }
  return blocks * kAesBlockBits;
}

/// One-bit cipher feedback: a shift register of the last 128 encrypted bits masks the next bit.
class BitFeedback {
 public:
  BitFeedback(const AesSchedule& forward, const AesBlock& iv, AesDirection direction)
      : forward_(forward), history_(iv), direction_(direction) {}

  AesBlock operator()(AesBlock block) {
    for (uint8_t& byte : block) {
      for (int bit = 7; bit >= 0; --bit) {
        const uint8_t before = byte;
        byte ^= (aesEncryptBlock(forward_, history_)[0] >> 7) << bit;
        shiftIn(((direction_ == kAesEncrypt ? byte : before) >> bit) & 1);
      }
    }
    return block;
  }

 private:
  void shiftIn(uint8_t bit) {
    for (size_t i = 0; i + 1 < history_.size(); ++i) history_[i] = history_[i] << 1 | history_[i + 1] >> 7;
    history_.back() = history_.back() << 1 | bit;
  }

  const AesSchedule& forward_;
  AesBlock history_;
  AesDirection direction_;
};

/// A word at a time: byte by byte, the compiler would have to allow for `blocks` overlapping the vector.
void combineEach(std::span<uint8_t> blocks, const AesBlock& vector) {
  using Words = std::array<uint64_t, kAesBlockBytes / sizeof(uint64_t)>;
  const auto mask = std::bit_cast<Words>(vector);
  for (size_t offset = 0; offset < blocks.size(); offset += kAesBlockBytes) {
    Words words;
    std::memcpy(words.data(), &blocks[offset], kAesBlockBytes);
    for (size_t i = 0; i < words.size(); ++i) words[i] ^= mask[i];
    std::memcpy(&blocks[offset], words.data(), kAesBlockBytes);
  }
}

int eachAlone(decltype(blockEncrypt) operation, const AesCipherInstance* cipher, const AesKeyInstance* key,
              std::span<uint8_t> blocks) {
  for (size_t offset = 0; offset < blocks.size(); offset += kAesBlockBytes) {
    uint8_t* const block = &blocks[offset];
    if (operation(cipher, key, block, kAesBlockBits, block) != kAesBlockBits) return kAesBadState;
  }
  return kAesSuccess;
}

/// Whether the block cipher alone does the work: in these modes a chain of one block is that block,
/// combined with the vector in CBC. A call on no bits checks the instances as a real one would.
bool blockByBlock(decltype(blockEncrypt) operation, const AesCipherInstance* cipher,
                  const AesKeyInstance* key) {
  return cipher != nullptr && (cipher->mode == kAesEcb || cipher->mode == kAesCbc) &&
         operation(cipher, key, nullptr, 0, nullptr) == 0;
}

}  // namespace

int makeKey(AesKeyInstance* key, int direction, int keyLength, const char* keyText) {
  if (key == nullptr) return kAesNoKeyInstance;
  if (direction != kAesEncrypt && direction != kAesDecrypt) return kAesBadDirection;
  key->direction = static_cast<AesDirection>(direction);
  if (keyLength != 128 && keyLength != 192 && keyLength != 256) return kAesBadKey;
  key->keyLength = keyLength;
  if (keyText != nullptr) {
    const size_t digits = keyLength / 4;
    const size_t given = strnlen(keyText, digits);
    std::memmove(key->keyText.data(), keyText, given);
    std::fill_n(&key->keyText[given], digits - given, '\0');
  }
  const auto schedule = forwardSchedule(*key);
  if (!schedule) return kAesBadKey;
  key->roundKeys = *schedule;
  if (direction == kAesDecrypt) aesKeyToDecrypt(key->roundKeys);
  return kAesSuccess;
}

int cipherInit(AesCipherInstance* cipher, int mode, const char* ivText) {
  if (mode < int{kAesEcb} || mode > int{kAesCfb1}) return kAesBadMode;
  cipher->mode = static_cast<AesMode>(mode);
  return ivText == nullptr || readHex(ivText, cipher->iv) ? kAesSuccess : kAesBadVector;
}

int blockEncrypt(const AesCipherInstance* cipher, const AesKeyInstance* key, const uint8_t* input,
                 int inputBits, uint8_t* output) {
  if (cipher == nullptr || key == nullptr || key->direction == kAesDecrypt) return kAesBadState;
  const AesSchedule& schedule = key->roundKeys;
  switch (cipher->mode) {
    case kAesEcb:
      return eachBlock(input, inputBits, output,
                       [&](const AesBlock& plain) { return aesEncryptBlock(schedule, plain); });
    case kAesCbc:
      return eachBlock(input, inputBits, output, [&, chain = cipher->iv](const AesBlock& plain) mutable {
        return chain = aesEncryptBlock(schedule, exclusiveOr(plain, chain));
      });
    case kAesCfb1:
      return eachBlock(input, inputBits, output, BitFeedback(schedule, cipher->iv, kAesEncrypt));
  }
  return kAesBadState;
}

int blockDecrypt(const AesCipherInstance* cipher, const AesKeyInstance* key, const uint8_t* input,
                 int inputBits, uint8_t* output) {
  if (cipher == nullptr || key == nullptr) return kAesBadState;
  if (cipher->mode != kAesCfb1 && key->direction == kAesEncrypt) return kAesBadState;
  const AesSchedule& schedule = key->roundKeys;
  switch (cipher->mode) {
    case kAesEcb:
      return eachBlock(input, inputBits, output,
                       [&](const AesBlock& encrypted) { return aesDecryptBlock(schedule, encrypted); });
    case kAesCbc:
      return eachBlock(input, inputBits, output, [&, chain = cipher->iv](const AesBlock& encrypted) mutable {
        return exclusiveOr(aesDecryptBlock(schedule, encrypted), std::exchange(chain, encrypted));
      });
    case kAesCfb1:
      if (const auto forward = key->direction == kAesEncrypt ? schedule : forwardSchedule(*key)) {
        return eachBlock(input, inputBits, output, BitFeedback(*forward, cipher->iv, kAesDecrypt));
      }
  }
  return kAesBadState;
}

int blockEncryptEach(const AesCipherInstance* cipher, const AesKeyInstance* key, std::span<uint8_t> blocks) {
  if (!blockByBlock(blockEncrypt, cipher, key)) return eachAlone(blockEncrypt, cipher, key, blocks);
  if (cipher->mode == kAesCbc) combineEach(blocks, cipher->iv);
  aesEncryptEach(key->roundKeys, blocks);
  return kAesSuccess;
}

int blockDecryptEach(const AesCipherInstance* cipher, const AesKeyInstance* key, std::span<uint8_t> blocks) {
  if (!blockByBlock(blockDecrypt, cipher, key)) return eachAlone(blockDecrypt, cipher, key, blocks);
  aesDecryptEach(key->roundKeys, blocks);
  if (cipher->mode == kAesCbc) combineEach(blocks, cipher->iv);
  return kAesSuccess;
}
