#include "zem/net/public_keys.h"

#include <md5.h>
#include <sha1.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "crypto/binary_field.h"
#include "crypto/curve_keys.h"
#include "types/encoding/ZEMbase64.h"
#include "utils/base/byte_cursor.h"

namespace {

constexpr size_t kWordBytes = 2;
constexpr size_t kMaxPackedWords = 16;
constexpr size_t kMaxPackedBytes = kWordBytes * (1 + kMaxPackedWords);
constexpr size_t kPrivateValueBytes = 30;
constexpr size_t kKeyTextDigits = 32;

template <size_t kLength, typename Context>
ZEMstring digest(const ZEMstring& bytes, void (*start)(Context*),
                 void (*update)(Context*, const uint8_t*, size_t), void (*finish)(uint8_t*, Context*)) {
  Context context;
  start(&context);
  update(&context, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.length());
  std::string result(kLength, '\0');
  finish(reinterpret_cast<uint8_t*>(result.data()), &context);
  return ZEMstring(std::move(result), ZEMstringKind::Binary);
}

ZEMstring packed(const vlInteger& value) {
  std::string bytes;
  const auto append = [&](uint16_t word) {
    bytes += {static_cast<char>(word >> 8), static_cast<char>(word)};
  };
  append(value.length);
  std::for_each_n(value.words.begin(), value.length, append);
  return ZEMstring(std::move(bytes), ZEMstringKind::Binary);
}

/// The integer of bare words, which have no count before them.
vlInteger fromWords(std::string_view words) {
  vlInteger value;
  ZEMpackPoint(value, ZEMstring(std::string(kWordBytes, '\0').append(words)), true);
  return value;
}

/// A packed integer that may come from a peer, in normal form; none when its count is not true.
std::optional<vlInteger> unpacked(const ZEMstring& bytes) {
  orbel::ByteCursor in(bytes.view());
  const size_t count = in.u16();
  in.skip(kWordBytes * count);
  if (!in.ok() || count > kMaxPackedWords) return std::nullopt;
  vlInteger value;
  ZEMpackPoint(value, bytes, false);
  value.trim();
  return value;
}

bool setUpField() {
  const int status = gfInit();
  if (status != 0) std::cerr << "gfInit returns " << status << std::endl;
  return status == 0;
}

/// A peer can force the secret zero by sending a point of order one or two.
std::optional<ZEMstring> keyTextOf(const vlInteger& secret) {
  if (secret.length == 0) return std::nullopt;
  return ZEMsecretKeyText(packed(secret));
}

void reportExcessWords(const ZEMstring& bytes, bool trim) {
  constexpr size_t kRoom = kMaxPackedBytes / kWordBytes;
  std::cerr << "too many elements in point " << kRoom << " vs. " << kRoom << "\ni=" << kMaxPackedBytes
            << " length=" << bytes.length() << " word16=" << kWordBytes << " truncate=" << trim
            << "\nstring=";
  ZEMdumpBytes(bytes, std::cerr, 0, false) << std::endl;
}

}  // namespace

ZEMstring ZEMsha1String(const ZEMstring& bytes) {
  return digest<SHA1_DIGEST_LENGTH>(bytes, SHA1Init, SHA1Update, SHA1Final);
}

ZEMstring ZEMmd5String(const ZEMstring& bytes) {
  return digest<MD5_DIGEST_LENGTH>(bytes, MD5Init, MD5Update, MD5Final);
}

ZEMstring ZEMsecretFromPassphrase(const ZEMstring& passphrase) {
  const ZEMstring first = ZEMsha1String(passphrase);
  const ZEMstring both = first.concat(ZEMsha1String(first));
  return packed(fromWords(both.view().substr(0, kPrivateValueBytes)));
}

void ZEMpackPoint(vlInteger& value, const ZEMstring& packed, bool trim) {
  if (packed.length() > kMaxPackedBytes) reportExcessWords(packed, trim);
  std::array<char, kMaxPackedBytes> padded{};
  packed.view().copy(padded.data(), padded.size());
  orbel::ByteCursor in({padded.data(), padded.size()});
  value = {in.u16()};
  std::generate_n(value.words.begin(), kMaxPackedWords, [&] { return in.u16(); });
  if (trim) {
    value.length = kMaxPackedWords;
    value.trim();
  }
}

std::optional<ZEMstring> ZEMmakePublicKey(const ZEMstring& privateValue) {
  const auto own = unpacked(privateValue);
  if (!setUpField() || !own) return std::nullopt;
  vlInteger publicKey;
  curveMakePublicKey(publicKey, *own);
  return packed(publicKey);
}

std::optional<ZEMstring> ZEMencryptToPublicKey(const ZEMstring& publicKey, ZEMstring& oneTime) {
  const auto peer = unpacked(publicKey);
  vlInteger secret = fromWords(oneTime.view());
  vlInteger message;
  if (!setUpField() || !peer || !curveEncodeSecret(*peer, message, secret)) return std::nullopt;
  const auto keyText = keyTextOf(secret);
  if (!keyText) return std::nullopt;
  oneTime = *keyText;
  return packed(message);
}

std::optional<ZEMstring> ZEMdecryptWithPrivateKey(const ZEMstring& privateValue, const ZEMstring& message) {
  const auto own = unpacked(privateValue);
  const auto peer = unpacked(message);
  vlInteger secret;
  if (!setUpField() || !own || !peer || !curveDecodeSecret(*own, *peer, secret)) return std::nullopt;
  return keyTextOf(secret);
}

std::optional<ZEMstring> ZEMsecretKeyText(const ZEMstring& packedSecret) {
  if (packedSecret.empty()) return std::nullopt;
  const ZEMstring pairs = ZEMhexString(packedSecret);
  std::string text;
  for (size_t i = 0; i < kKeyTextDigits; ++i) {
    const bool lowNibbles = i / packedSecret.length() % 2 == 0;
    text += pairs.view()[2 * (i % packedSecret.length()) + (lowNibbles ? 1 : 0)];
  }
  return ZEMstring(std::move(text));
}

std::ostream& ZEMdumpBytes(const ZEMstring& bytes, std::ostream& out, int indent, bool compact) {
  constexpr size_t kBytesPerLine = 16;
  const std::string margin(2 * std::max(indent, 0), ' ');
  const ZEMstring pairs = ZEMhexString(bytes);
  out << margin;
  if (compact) return out << pairs.view();
  for (size_t i = 0; i < bytes.length(); ++i) {
    if (i > 0) out << (i % kBytesPerLine == 0 ? "\n" + margin : " ");
    out << pairs.view().substr(2 * i, 2);
  }
  return out << '\n';
}
