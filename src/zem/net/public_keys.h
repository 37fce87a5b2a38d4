#pragma once

// Digests, and the two halves of the session-key exchange on the curve. Private values, public keys and
// messages are packed integers: a count of 16-bit words and then the words, least significant first,
// all big-endian. A routine gives none for a packed value that is malformed or names no usable point,
// and, with a line on standard error, when the field cannot be set up.

#include <iosfwd>
#include <optional>

#include "crypto/long_integer.h"
#include "types/values/ZEMstring.h"

ZEMstring ZEMsha1String(const ZEMstring& bytes);
ZEMstring ZEMmd5String(const ZEMstring& bytes);

/// A private value of up to 240 bits, from any bytes.
ZEMstring ZEMsecretFromPassphrase(const ZEMstring& passphrase);

/// Reads a count and up to 16 words; more are reported on standard error. With `trim` the length follows
/// from the words. Without it the length is the stored count, which the caller must check.
void ZEMpackPoint(vlInteger& value, const ZEMstring& packed, bool trim);

std::optional<ZEMstring> ZEMmakePublicKey(const ZEMstring& privateValue);

/// Gives the message for the key's owner, and only then replaces the random bytes `oneTime` by the key text.
std::optional<ZEMstring> ZEMencryptToPublicKey(const ZEMstring& publicKey, ZEMstring& oneTime);

/// The key text that the sender of `message` holds.
std::optional<ZEMstring> ZEMdecryptWithPrivateKey(const ZEMstring& privateValue, const ZEMstring& message);

/// 32 hexadecimal digits: the low nibbles of the bytes, then their high nibbles, in turn. None for no bytes.
std::optional<ZEMstring> ZEMsecretKeyText(const ZEMstring& packedSecret);

/// Hexadecimal pairs, indented by `indent` units of two spaces: in lines of 16, or run together.
std::ostream& ZEMdumpBytes(const ZEMstring& bytes, std::ostream& out, int indent, bool compact);
