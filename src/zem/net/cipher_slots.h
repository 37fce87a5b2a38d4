#pragma once

// Two fixed tables of prepared AES state, addressed by small handles, and the encryption of whole
// strings with a pair of them. Any thread may take and release slots, and several may use one pair.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "crypto/aes.h"
#include "types/values/ZEMstring.h"

/// A connection holds two of each, so a process has room for ten connections.
inline constexpr int32_t kCipherSlots = 20;
inline constexpr int32_t kKeySlots = 100;
inline constexpr int32_t kNoSlot = -1;

// These read the first 32 hexadecimal digits of their text and give the lowest free slot. They give
// kNoSlot when the table is full, and also, with a line on standard error, for a bad text.
[[nodiscard]] int32_t ZEMinitCipher(const ZEMstring& ivText);
[[nodiscard]] int32_t ZEMmakeKeySlot(const ZEMstring& keyText, AesDirection direction);
[[nodiscard]] int32_t ZEMmakeEncryptKey(const ZEMstring& keyText);
[[nodiscard]] int32_t ZEMmakeDecryptKey(const ZEMstring& keyText);

// These give -1 only for a handle outside the table.
int ZEMreleaseCipher(int32_t cipher);
int ZEMreleaseKey(int32_t key);

// The encrypted form is in docs/formats.md. It carries no check, so a wrong key decrypts to garbage.
// `out` may be `in`. The result is -1, with `out` unchanged, for a free slot, a key of the wrong
// direction, or encrypted input that is not one or more whole blocks.
[[nodiscard]] int ZEMencryptString(int32_t cipher, int32_t key, const ZEMstring& in, ZEMstring& out);
[[nodiscard]] int ZEMdecryptString(int32_t cipher, int32_t key, const ZEMstring& in, ZEMstring& out);

/// Decrypts whole blocks in place, the last one's length byte included; false as above.
[[nodiscard]] bool ZEMdecryptBlocks(int32_t cipher, int32_t key, std::span<char> blocks);
/// Encrypts in place, as ZEMencryptString does into a copy: the bytes grow by one block at most, which
/// room reserved behind them can take. After a refusal they are padded but not encrypted.
[[nodiscard]] int ZEMencryptInPlace(int32_t cipher, int32_t key, std::string& bytes);
/// Decrypts in place, as ZEMdecryptString does into a copy: for bytes that nobody else needs.
[[nodiscard]] int ZEMdecryptInPlace(int32_t cipher, int32_t key, std::string& blocks);

namespace orbel {

/// Owns a slot, or none.
template <int (*release)(int32_t)>
class OwnedSlot {
 public:
  OwnedSlot() = default;
  OwnedSlot(const OwnedSlot&) = delete;
  OwnedSlot& operator=(const OwnedSlot&) = delete;
  ~OwnedSlot() { reset(); }

  int32_t get() const { return handle_; }
  explicit operator bool() const { return handle_ != kNoSlot; }

  void reset(int32_t handle = kNoSlot) {
    if (const int32_t old = std::exchange(handle_, handle); old != kNoSlot) release(old);
  }

 private:
  int32_t handle_ = kNoSlot;
};

using CipherSlot = OwnedSlot<ZEMreleaseCipher>;
using KeySlot = OwnedSlot<ZEMreleaseKey>;

/// A cipher and a key of one direction that live with their user, outside the tables, for encryptions that
/// must neither wait for a slot nor hold one: those of a negotiation. The slots are then left to the
/// connections that keep them, so peers that negotiate at once never keep one another from a place.
class LooseCipher {
 public:
  /// Reads the texts as ZEMinitCipher and ZEMmakeKeySlot do, and fails, with their lines, where they would.
  [[nodiscard]] bool setUp(const ZEMstring& ivText, const ZEMstring& keyText, AesDirection direction);

  /// Encrypts or decrypts, by the key's direction, as ZEMencryptString and ZEMdecryptString do; none where
  /// they would give -1. Only after a successful setUp.
  std::optional<ZEMstring> transform(const ZEMstring& in) const;

 private:
  AesCipherInstance cipher_;
  AesKeyInstance key_;
};

}  // namespace orbel
