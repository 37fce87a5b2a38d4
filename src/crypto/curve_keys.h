#pragma once

// Key agreement and signatures on the curve, which need gfInit() first. Public keys and messages are
// packed points. Private and one-time values are used as given, without reduction.

#include "crypto/long_integer.h"

struct curveSignature {
  vlInteger r;
  vlInteger s;
};

void curveMakePublicKey(vlInteger& publicKey, const vlInteger& privateValue);

/// Makes the message for the owner of `publicKey` from the one-time value `k`, and replaces `k` by the
/// shared secret. False, with nothing changed, when the key is no point.
[[nodiscard]] bool curveEncodeSecret(const vlInteger& publicKey, vlInteger& message, vlInteger& k);

/// Recovers the shared secret. False, with nothing changed, when the message is no point.
[[nodiscard]] bool curveDecodeSecret(const vlInteger& privateValue, const vlInteger& message,
                                     vlInteger& secret);

/// `k` is a one-time value and `digest` a number, both below the curve's order. When `r` comes out as
/// zero, `s` is left alone and the caller signs again with another `k`.
void curveSign(const vlInteger& privateValue, const vlInteger& k, const vlInteger& digest,
               curveSignature& signature);

[[nodiscard]] bool curveVerify(const vlInteger& publicKey, const vlInteger& digest,
                               const curveSignature& signature);
