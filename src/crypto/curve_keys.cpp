#include "crypto/curve_keys.h"

#include "crypto/curve.h"

namespace {

curvePoint times(curvePoint point, const vlInteger& k) {
  curveMultiply(point, k);
  return point;
}

vlInteger packedX(const curvePoint& point) {
  vlInteger x;
  gfPack(point.x, x);
  return x;
}

/// u - v, raised by the curve's order when it would be negative.
vlInteger difference(vlInteger u, const vlInteger& v) {
  if (vlGreater(v, u)) vlAdd(u, curvePrimeOrder);
  vlSubtract(u, v);
  return u;
}

}  // namespace

void curveMakePublicKey(vlInteger& publicKey, const vlInteger& privateValue) {
  curvePack(times(curveBasePoint, privateValue), publicKey);
}

bool curveEncodeSecret(const vlInteger& publicKey, vlInteger& message, vlInteger& k) {
  vlInteger secret;
  if (!curveDecodeSecret(k, publicKey, secret)) return false;
  curveMakePublicKey(message, k);
  k = secret;
  return true;
}

bool curveDecodeSecret(const vlInteger& privateValue, const vlInteger& message, vlInteger& secret) {
  curvePoint point;
  if (!curveUnpack(point, message)) return false;
  secret = packedX(times(point, privateValue));
  return true;
}

void curveSign(const vlInteger& privateValue, const vlInteger& k, const vlInteger& digest,
               curveSignature& signature) {
  signature.r = packedX(times(curveBasePoint, k));
  vlAdd(signature.r, digest);
  vlRemainder(signature.r, curvePrimeOrder);
  if (vlNumBits(signature.r) == 0) return;
  vlInteger product;
  vlMulMod(product, privateValue, signature.r, curvePrimeOrder);
  signature.s = difference(k, product);
}

bool curveVerify(const vlInteger& publicKey, const vlInteger& digest, const curveSignature& signature) {
  curvePoint signer;
  if (!curveUnpack(signer, publicKey)) return false;
  curvePoint oneTime = times(curveBasePoint, signature.s);
  curveAdd(oneTime, times(signer, signature.r));
  vlInteger x = packedX(oneTime);
  vlRemainder(x, curvePrimeOrder);
  return vlEqual(difference(signature.r, x), digest);
}
