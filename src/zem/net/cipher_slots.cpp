#include "zem/net/cipher_slots.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <string>

namespace {

constexpr size_t kKeyDigits = 32;

template <typename Instance, int32_t kSize>
class SlotTable {
 public:
  /// Takes the lowest free slot, and keeps it when `setUp` succeeds on its instance.
  template <typename SetUp>
  int32_t take(SetUp setUp) {
    for (int32_t handle = 0; handle < kSize; ++handle) {
      if (taken_[handle].exchange(true)) continue;
      instances_[handle].blockLength = kAesBlockBits;
      if (setUp(instances_[handle])) return handle;
      release(handle);
      break;
    }
    return kNoSlot;
  }

  int release(int32_t handle) {
    if (!contains(handle)) return -1;
    taken_[handle] = false;
    return 0;
  }

  /// Null unless the slot is taken.
  const Instance* find(int32_t handle) const {
    return contains(handle) && taken_[handle] ? &instances_[handle] : nullptr;
  }

 private:
  static bool contains(int32_t handle) { return handle >= 0 && handle < kSize; }

  std::array<std::atomic<bool>, kSize> taken_{};
  std::array<Instance, kSize> instances_{};
};

constinit SlotTable<AesCipherInstance, kCipherSlots> ciphers;
constinit SlotTable<AesKeyInstance, kKeySlots> keys;

bool setUpCipher(AesCipherInstance& cipher, const ZEMstring& ivText) {
  const int status = cipherInit(&cipher, kAesCbc, ivText.c_str());
  if (status != kAesSuccess) std::fprintf(stderr, "cipherInit returns %d\n", status);
  return status == kAesSuccess;
}

bool setUpKey(AesKeyInstance& key, const ZEMstring& keyText, AesDirection direction) {
  const int status = makeKey(&key, direction, 4 * std::min(keyText.length(), kKeyDigits), keyText.c_str());
  if (status != kAesSuccess)
    std::fprintf(stderr, "makeKey (encrypt) rc=%d len=%zu\n", status, keyText.length());
  return status == kAesSuccess;
}

/// Transforms whole blocks in place, each combined with the vector and none chained. False when the
/// operation refuses the instances, or there are none.
bool transformBlocks(decltype(blockEncryptEach) operation, const AesCipherInstance* cipher,
                     const AesKeyInstance* key, std::span<char> blocks) {
  const std::span bytes(reinterpret_cast<uint8_t*>(blocks.data()), blocks.size());
  return operation(cipher, key, bytes) == kAesSuccess;
}

/// Pads the bytes to whole blocks, the last byte telling how many of the last block's are data, and
/// encrypts them where they are.
int encryptInPlaceWith(const AesCipherInstance* cipher, const AesKeyInstance* key, std::string& blocks) {
  const size_t tail = blocks.size() % kAesBlockBytes;
  blocks.resize(blocks.size() - tail + kAesBlockBytes, '\0');
  blocks.back() = static_cast<char>(tail);
  return transformBlocks(blockEncryptEach, cipher, key, blocks) ? 0 : -1;
}

int encryptWith(const AesCipherInstance* cipher, const AesKeyInstance* key, const ZEMstring& in,
                ZEMstring& out) {
  std::string blocks;
  blocks.reserve(in.length() + kAesBlockBytes);
  blocks.assign(in.view());
  if (encryptInPlaceWith(cipher, key, blocks) != 0) return -1;
  out = ZEMstring(std::move(blocks), ZEMstringKind::Binary);
  return 0;
}

bool decryptBlocksWith(const AesCipherInstance* cipher, const AesKeyInstance* key, std::span<char> blocks) {
  return blocks.size() % kAesBlockBytes == 0 && transformBlocks(blockDecryptEach, cipher, key, blocks);
}

int decryptInPlaceWith(const AesCipherInstance* cipher, const AesKeyInstance* key, std::string& blocks) {
  if (blocks.empty() || !decryptBlocksWith(cipher, key, blocks)) return -1;
  blocks.resize(blocks.size() - kAesBlockBytes + static_cast<uint8_t>(blocks.back()));
  return 0;
}

int decryptWith(const AesCipherInstance* cipher, const AesKeyInstance* key, const ZEMstring& in,
                ZEMstring& out) {
  std::string blocks(in.view());
  if (decryptInPlaceWith(cipher, key, blocks) != 0) return -1;
  out = ZEMstring(std::move(blocks));
  out->classify();
  return 0;
}

}  // namespace

int32_t ZEMinitCipher(const ZEMstring& ivText) {
  return ciphers.take([&](AesCipherInstance& cipher) { return setUpCipher(cipher, ivText); });
}

int32_t ZEMmakeKeySlot(const ZEMstring& keyText, AesDirection direction) {
  return keys.take([&](AesKeyInstance& key) { return setUpKey(key, keyText, direction); });
}

int32_t ZEMmakeEncryptKey(const ZEMstring& keyText) { return ZEMmakeKeySlot(keyText, kAesEncrypt); }

int32_t ZEMmakeDecryptKey(const ZEMstring& keyText) { return ZEMmakeKeySlot(keyText, kAesDecrypt); }

int ZEMreleaseCipher(int32_t cipher) { return ciphers.release(cipher); }

int ZEMreleaseKey(int32_t key) { return keys.release(key); }

int ZEMencryptString(int32_t cipher, int32_t key, const ZEMstring& in, ZEMstring& out) {
  return encryptWith(ciphers.find(cipher), keys.find(key), in, out);
}

int ZEMdecryptString(int32_t cipher, int32_t key, const ZEMstring& in, ZEMstring& out) {
  return decryptWith(ciphers.find(cipher), keys.find(key), in, out);
}

bool ZEMdecryptBlocks(int32_t cipher, int32_t key, std::span<char> blocks) {
  return decryptBlocksWith(ciphers.find(cipher), keys.find(key), blocks);
}

int ZEMencryptInPlace(int32_t cipher, int32_t key, std::string& bytes) {
  return encryptInPlaceWith(ciphers.find(cipher), keys.find(key), bytes);
}

int ZEMdecryptInPlace(int32_t cipher, int32_t key, std::string& blocks) {
  return decryptInPlaceWith(ciphers.find(cipher), keys.find(key), blocks);
}

namespace orbel {

bool LooseCipher::setUp(const ZEMstring& ivText, const ZEMstring& keyText, AesDirection direction) {
  cipher_.blockLength = kAesBlockBits;
  key_.blockLength = kAesBlockBits;
  return setUpCipher(cipher_, ivText) && setUpKey(key_, keyText, direction);
}

std::optional<ZEMstring> LooseCipher::transform(const ZEMstring& in) const {
  ZEMstring out;
  const int status = key_.direction == kAesEncrypt ? encryptWith(&cipher_, &key_, in, out)
                                                   : decryptWith(&cipher_, &key_, in, out);
  if (status != 0) return std::nullopt;
  return out;
}

}  // namespace orbel
