// The key negotiation of ZEMconnection. It is symmetric: in each exchange both ends send, then receive.

#include <functional>
#include <mutex>

#include "types/system/debug_flags.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "types/values/ZEMprofileRecord.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/net/ZEMconnection.h"
#include "zem/net/domain_keys.h"
#include "zem/net/public_keys.h"
#include "zem/net/random_bytes.h"

namespace {

constexpr int32_t kRandomBits = 128;

/// An exchange of assocs that carry one encrypted field, and what is logged when it fails; null for nothing.
struct Exchange {
  const char* field;
  const char* notEncrypted = nullptr;
  const char* notSent = nullptr;
  const char* notReceived = nullptr;
  const char* badType = nullptr;
  const char* notDecrypted = nullptr;
};

constexpr Exchange kAnnounce = {.field = "encryptedRandomPublicKey",
                                .notEncrypted = "Could not encrypt random public key",
                                .notSent = "Could not send initial announce data",
                                .notReceived = "Could not receive initial announce data",
                                .badType = "bad type for encryptedRandomPublicKey"};
constexpr Exchange kSessionKey = {.field = "encryptedSessionKey",
                                  .notSent = "Could not send encrypted session key",
                                  .notReceived = "Could not receive remote encrypted session key",
                                  .badType = "bad type for encryptedSessionKey"};
constexpr Exchange kChallenge = {.field = "encryptedRandomString",
                                 .notSent = "Could not send encrypted random string",
                                 .notReceived = "Could not receive remote random string",
                                 .badType = "bad type for encryptedRandomString",
                                 .notDecrypted = "failed decrypt remote random data"};
constexpr Exchange kConcatenation = {.field = "concatenatedRandomData",
                                     .notSent = "Could not send concatenated random string",
                                     .notReceived = "Could not receive concatenated random string",
                                     .notDecrypted = "failed decrypt remote concat data"};
constexpr Exchange kSuffix = {.field = "encryptedRandomSuffix",
                              .notReceived = "Could not receive encrypted suffix",
                              .badType = "bad type for encryptedRandomSuffix"};

/// Logs the reason, if there is one, and gives the failure of a step.
bool fail(const char* reason) {
  if (reason != nullptr) ORBEL_LOG(appErr, kLogError, reason);
  return false;
}

bool failQuietly(const char* reason) { return fail(ZEMdebugging(ZEM_DEBUG_EVENTS) ? reason : nullptr); }

/// The texts from which one direction's slots are made.
struct KeyTexts {
  ZEMstring encrypting;
  ZEMstring decrypting;
};

/// Until the peer has proved its keys, the negotiation encrypts with ciphers of its own and takes no slot, so
/// that a peer that sends nothing, or goes silent at any step, holds none, and peers that negotiate at once
/// never take one another's. The slots that the connection keeps are its place, taken before the last step
/// tells the peer that it is in.
class Negotiation {
 public:
  explicit Negotiation(ZEMconnection& connection) : connection_(connection) {}

  /// Learns the domain's key material; the announce key protects the first two exchanges.
  bool prepare() {
    const auto keys = orbel::domainKeys(connection_.domain, connection_.passphrase);
    if (!keys) return false;
    ivText_ = keys->ivText;
    keys_ = {keys->announceKey, keys->announceKey};
    return true;
  }

  bool announce() {
    const auto publicKey = ZEMmakePublicKey(privateValue_);
    return publicKey && exchange(kAnnounce, *publicKey, peerPublicKey_, introduction());
  }

  /// Each end chooses the key with which the other will encrypt.
  bool exchangeSessionKeys() {
    ZEMstring ownKey = ZEMrandomBytes(kRandomBits);
    const auto message = ZEMencryptToPublicKey(peerPublicKey_, ownKey);
    ZEMstring peerMessage;
    if (!message || !exchange(kSessionKey, *message, peerMessage)) return false;
    const auto peerKey = ZEMdecryptWithPrivateKey(privateValue_, peerMessage);
    if (!peerKey) return false;
    // A peer that only echoes would pass every later step without knowing any secret.
    if (*peerKey == ownKey) return fail("session key was reflected -- man-in-the-middle?");
    keys_ = {*peerKey, ownKey};
    return true;
  }

  /// Each end has two random strings returned to it: the first ahead of the peer's second.
  bool proveKeys() {
    const ZEMstring first = ZEMrandomBytes(kRandomBits);
    const ZEMstring second = ZEMrandomBytes(kRandomBits);
    ZEMstring peerFirst;
    ZEMstring joined;
    if (!exchange(kChallenge, first, peerFirst) ||
        !exchange(kConcatenation, peerFirst.concat(second), joined)) {
      return false;
    }
    if (!joined.view().starts_with(first.view())) {
      return fail("remote concat data prefix did not match.  Man-in-the-middle?");
    }
    ZEMstring returned;
    if (!exchange(kSuffix, joined.substring(first.length()), returned)) return false;
    return returned == second || fail("returned extra data did not match -- man-in-the-middle?");
  }

  /// The peer has proved its keys, and the last step will tell it that it is in: this is when the
  /// connection takes the slots that it keeps for as long as it lasts, or learns that there is no room.
  bool keepSessionSlots() {
    return (takeCiphers() && useKeys()) || fail("Could not take the cipher and key slots of the session");
  }

  bool exchangeOIDs() {
    const auto ownVector = connection_.encodeMessage(ZEMarray::of({connection_.apiOID, connection_.apiOID}));
    const auto encrypted = ownVector ? connection_.encrypt(*ownVector) : std::nullopt;
    if (!encrypted || !send(*encrypted)) return failQuietly("negotiateKey:  Failed to send data");

    const auto frame = connection_.receiveString();
    if (!frame) return failQuietly("Failed to receive data");
    const auto wrapped = ZEMconnection::decodeMessage(*frame);
    if (wrapped == nullptr) return failQuietly("Failed to decode data");
    if (!wrapped->isString()) return failQuietly("Decode is not encrypted announce vector");
    const auto plaintext = connection_.decrypt(wrapped->asString());
    const auto peerVector = plaintext ? ZEMconnection::decodeMessage(*plaintext) : nullptr;
    if (peerVector == nullptr || !peerVector->isArray())
      return failQuietly("Failed to decode encrypted data");

    connection_.remoteOID = peerVector->asArray()[0];
    connection_.remoteServiceOID = peerVector->asArray()[1];
    if (ZEMdebugging(ZEM_DEBUG_METHODS)) ORBEL_LOG(appErr, kLogInfo, "rmtOID=", connection_.remoteOID);
    return true;
  }

 private:
  /// Ciphers are scarce. The pair is taken in one step, so that two connections never fail over one half
  /// each.
  bool takeCiphers() {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    connection_.encryptCipher.reset(ZEMinitCipher(ivText_));
    if (connection_.encryptCipher) connection_.decryptCipher.reset(ZEMinitCipher(ivText_));
    if (connection_.decryptCipher) return true;
    connection_.releaseSlots();
    return false;
  }

  bool useKeys() {
    connection_.encryptKey.reset(ZEMmakeEncryptKey(keys_.encrypting));
    connection_.decryptKey.reset(ZEMmakeDecryptKey(keys_.decrypting));
    return connection_.encryptKey && connection_.decryptKey;
  }

  /// With a cipher of the negotiation's own; none when it refuses.
  std::optional<ZEMstring> transform(bool encrypting, const ZEMstring& in) const {
    orbel::LooseCipher cipher;
    if (!cipher.setUp(ivText_, encrypting ? keys_.encrypting : keys_.decrypting,
                      encrypting ? kAesEncrypt : kAesDecrypt)) {
      return std::nullopt;
    }
    return cipher.transform(in);
  }

  /// The plain fields of the announce. Those of the peer are not examined.
  ZEMassoc introduction() const {
    ZEMassoc fields;
    for (const char* name :
         {"hostName", "orbel_major_version", "orbel_minor_version", "orbel_release_version"}) {
      ZEMprofileValue(fields[name], name);
    }
    fields["ORBELdomainName"] = connection_.domain;
    ZEMarray versions;
    ZEMlistEncodingVersions(versions);
    fields["encodingVersions"] = versions;
    return fields;
  }

  /// Sends `own`, encrypted, among `fields`, and decrypts the peer's counterpart into `peers`.
  bool exchange(const Exchange& step, const ZEMstring& own, ZEMstring& peers, ZEMassoc fields = {}) {
    const auto encrypted = transform(true, own);
    if (!encrypted) return fail(step.notEncrypted);
    fields[step.field] = *encrypted;
    if (!send(fields)) return fail(step.notSent);

    const auto frame = connection_.receiveString();
    const auto answer = frame ? ZEMconnection::decodeMessage(*frame) : nullptr;
    if (answer == nullptr || !answer->isAssoc()) return fail(step.notReceived);
    const ZEMtype& field = answer->asAssoc()->lookup(step.field);
    if (!field.isString()) return fail(step.badType);
    const auto decrypted = transform(false, field.asString());
    if (!decrypted) return fail(step.notDecrypted);
    peers = *decrypted;
    return true;
  }

  /// The frames of the negotiation are not encrypted as a whole.
  bool send(const ZEMtype& value) {
    const auto body = connection_.encodeMessage(value);
    return body && ZEMconnectionSendFrame(connection_, body->view()) == 0;
  }

  ZEMconnection& connection_;
  ZEMstring ivText_;
  KeyTexts keys_;
  const ZEMstring privateValue_ = ZEMsecretFromPassphrase(ZEMrandomBytes(kRandomBits));
  ZEMstring peerPublicKey_;
};

}  // namespace

int ZEMconnection::negotiateKey(const std::function<bool()>& onPlaceTaken) {
  releaseSlots();
  if (descriptor == nullptr) return -1;
  orbel::sendFramesPromptly(*descriptor);
  frameLimits_ = {.longest = kNegotiationFrameBytes,
                  .deadline = std::chrono::steady_clock::now() + kNegotiationLimit};
  Negotiation n(*this);
  const bool proved = n.prepare() && n.announce() && n.exchangeSessionKeys() && n.proveKeys();
  frameLimits_.longest = orbel::FrameLimits().longest;
  const bool placed = proved && n.keepSessionSlots() && (!onPlaceTaken || onPlaceTaken());
  const bool done = placed && n.exchangeOIDs();
  const bool late = frameLimits_.deadline && std::chrono::steady_clock::now() >= *frameLimits_.deadline;
  frameLimits_ = {};
  if (done) return 0;
  if (late) {
    ORBEL_LOG(appErr, kLogError, "negotiateKey:  the peer did not negotiate within ",
              kNegotiationLimit.count(), " seconds");
  }
  releaseSlots();
  return -1;
}
