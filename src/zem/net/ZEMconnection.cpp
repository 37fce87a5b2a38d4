#include "zem/net/ZEMconnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "crypto/aes_block.h"
#include "types/system/debug_flags.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMprocessIdentity.h"
#include "utils/base/optional_output.h"
#include "utils/logging/log.h"
#include "zem/net/abridged_message.h"
#include "zem/net/domain_keys.h"
#include "zem/net/frames.h"
#include "zem/net/schemes.h"

namespace {

enum CredentialIndex : ARRAY_SUBSCRIPT_t { kDomainIndex, kPassphraseIndex };

ZEMstring credential(const ZEMtype& credentials, CredentialIndex index, const char* whenNil) {
  const ZEMtype& given = credentials.target();
  if (given.isNil()) return ZEMstring(whenNil);
  if (!given.isArray()) return ZEMstring("");
  const ZEMtype& element = given.asArray()[index];
  return element.isString() ? element.asString() : ZEMstring("");
}

}  // namespace

ZEMconnection::ZEMconnection(const ZEMoid& ownOID, const ZEMstring& url, const ZEMtype& givenCredentials)
    : destination(url),
      passphrase(credential(givenCredentials, kPassphraseIndex, orbel::publicPassphrase())),
      credentials(givenCredentials),
      apiOID(ownOID),
      userName(ZEMprocessUserName().value_or(ZEMstring(""))),
      domain(credential(givenCredentials, kDomainIndex, orbel::kPublicDomain)) {}

ZEMconnection::ZEMconnection(const ZEMoid& ownOID, std::unique_ptr<ZEMioDescriptor> open,
                             const ZEMtype& givenCredentials)
    : ZEMconnection(ownOID, ZEMstring(""), givenCredentials) {
  descriptor = std::move(open);
  wait_ = orbel::FrameWait::Alone;
}

int ZEMconnection::establishConnection() {
  int32_t error = -1;
  if (descriptor == nullptr) descriptor = ZEMopenIOobject(destination, &error);
  if (descriptor != nullptr) return negotiateKey();
  if (const int systemError = errno; ZEMdebugging(ZEM_DEBUG_EVENTS)) {
    ORBEL_LOG(appErr, kLogInfo, "ZEMconnection::establishConnection, dest=", destination.view(),
              " error=", systemError);
  }
  ORBEL_LOG(appErr, kLogInfo, "dest=", destination.view(), " errRet=", error);
  return error;
}

int ZEMconnection::sendMessage(const ZEMtype& value, int32_t* error) {
  // Encrypted where it was encoded, so that a message costs one copy of its data beside the value.
  std::optional<std::string> body = orbel::encodeToBytes(value, encodingVersion, kAesBlockBytes);
  if (!body) {
    ORBEL_LOG(appErr, kLogError, "sendMessage: the message cannot be encoded");
    return -1;
  }
  if (ZEMencryptInPlace(encryptCipher.get(), encryptKey.get(), *body) == 0)
    return ZEMconnectionSendFrame(*this, *body, error);
  if (ZEMdebugging(ZEM_DEBUG_EXCEPTIONS)) std::fputs("sendMessage:encrypt failed\n", stderr);
  return -1;
}

int ZEMconnection::receiveMessage(ZEMtype& value, int32_t* error) {
  if (descriptor == nullptr) return -1;
  int32_t failure = 0;
  orbel::UnheldBody unheld;
  std::optional<std::string> body =
      orbel::readFrameBytes(*descriptor, wait_, &failure, frameLimits_, &unheld);
  if (!body) {
    if (failure == ENOMEM) failure = receiveUnheld(value, std::move(unheld));
    orbel::setIfWanted(error, failure);
    return -1;
  }
  if (ZEMdecryptInPlace(decryptCipher.get(), decryptKey.get(), *body) != 0) {
    if (ZEMdebugging(ZEM_DEBUG_EVENTS)) std::fputs("receiveMessage:decrypt failed\n", stderr);
    return -1;
  }
  const ZEMstring plaintext(std::move(*body), ZEMstringKind::Binary);
  bool outOfMemory = false;
  auto decoded = orbel::decodeFromString(plaintext, outOfMemory);
  if (decoded == nullptr && outOfMemory) {
    orbel::MemoryBytes bytes(plaintext.view());
    decoded = orbel::decodeAbridged(bytes);
    if (decoded != nullptr) value = std::move(*decoded);
    orbel::setIfWanted(error, ENOMEM);
    return -1;
  }
  if (decoded == nullptr) return -1;
  value = std::move(*decoded);
  return 0;
}

namespace {

/// The plain bytes of a body that is not held, decrypted a piece at a time as they arrive.
class UnheldPlainBytes final : public orbel::PlainBytes {
 public:
  using ReadPiece = std::function<bool(std::span<char>)>;
  using Decrypt = std::function<bool(std::span<char>)>;

  UnheldPlainBytes(orbel::UnheldBody&& body, ReadPiece readPiece, Decrypt decrypt)
      : start_(std::move(body.start)),
        rest_(body.rest),
        readPiece_(std::move(readPiece)),
        decrypt_(std::move(decrypt)) {}

  bool read(std::span<char> bytes) override { return pass(bytes.size(), bytes.data()); }

  bool skip(uint64_t count) override { return pass(count, nullptr); }

  /// Takes what is left of the body, so that the next frame can be read; false when the peer is gone.
  bool drain() {
    decrypting_ = false;
    while (startAt_ < start_.size() || rest_ > 0) {
      if (!nextPiece()) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kPieceBytes = 64 << 10;

  /// The next bytes of the body, from those already read and then from the descriptor, in whole blocks as
  /// far as the body has them.
  bool nextPiece() {
    const size_t fromStart = std::min(kPieceBytes, start_.size() - startAt_);
    const size_t fromRest = static_cast<size_t>(std::min<uint64_t>(kPieceBytes - fromStart, rest_));
    if (fromStart + fromRest == 0) return false;
    piece_.resize(fromStart + fromRest);
    std::copy_n(start_.data() + startAt_, fromStart, piece_.data());
    startAt_ += fromStart;
    if (startAt_ == start_.size()) {
      // Those bytes may be most of the memory at hand.
      std::string().swap(start_);
      startAt_ = 0;
    }
    if (fromRest > 0 && !readPiece_({piece_.data() + fromStart, fromRest})) return failed();
    rest_ -= fromRest;
    at_ = 0;
    return !decrypting_ || decrypt_(piece_) || failed();
  }

  /// Goes `count` bytes on, copying them to `into` unless it is null.
  bool pass(uint64_t count, char* into) {
    while (count > 0) {
      if (at_ == piece_.size() && !nextPiece()) return false;
      const size_t step = std::min<uint64_t>(count, piece_.size() - at_);
      if (into != nullptr) into = std::copy_n(piece_.data() + at_, step, into);
      at_ += step;
      count -= step;
    }
    return true;
  }

  bool failed() {
    piece_.clear();
    at_ = 0;
    return false;
  }

  std::string start_;
  size_t startAt_ = 0;
  uint64_t rest_;
  ReadPiece readPiece_;
  Decrypt decrypt_;
  std::string piece_;
  size_t at_ = 0;
  bool decrypting_ = true;
};

}  // namespace

int32_t ZEMconnection::receiveUnheld(ZEMtype& value, orbel::UnheldBody&& unheld) {
  const uint64_t length = unheld.start.size() + unheld.rest;
  int32_t failure = 0;
  UnheldPlainBytes bytes(
      std::move(unheld),
      [&](std::span<char> piece) {
        return orbel::readFramePiece(*descriptor, wait_, &failure, frameLimits_, piece);
      },
      [&](std::span<char> piece) { return ZEMdecryptBlocks(decryptCipher.get(), decryptKey.get(), piece); });
  auto decoded = orbel::decodeAbridged(bytes);
  if (!bytes.drain()) return failure != 0 ? failure : EPIPE;
  ORBEL_LOG(appErr, kLogError, "receiveMessage: a message of ", length,
            " bytes is more than the memory at hand can hold");
  if (decoded != nullptr) value = std::move(*decoded);
  return ENOMEM;
}

std::optional<ZEMstring> ZEMconnection::receiveString(int32_t* error) {
  if (descriptor == nullptr) return std::nullopt;
  return orbel::readFrame(*descriptor, wait_, error, frameLimits_);
}

void ZEMconnection::hangUp() {
  if (descriptor != nullptr) shutdown(descriptor->descriptorNumber, SHUT_RDWR);
}

void ZEMconnection::releaseSlots() {
  encryptKey.reset();
  decryptKey.reset();
  encryptCipher.reset();
  decryptCipher.reset();
}

std::optional<ZEMstring> ZEMconnection::encodeMessage(const ZEMtype& value) const {
  return orbel::encodeToString(value, encodingVersion);
}

std::unique_ptr<ZEMtype> ZEMconnection::decodeMessage(const ZEMstring& plaintext) {
  return orbel::decodeFromString(plaintext);
}

std::optional<ZEMstring> ZEMconnection::encrypt(const ZEMstring& plain) const {
  ZEMstring bytes = plain;
  if (ZEMencryptString(encryptCipher.get(), encryptKey.get(), bytes, bytes) != 0) return std::nullopt;
  return bytes;
}

std::optional<ZEMstring> ZEMconnection::decrypt(const ZEMstring& encrypted) const {
  ZEMstring bytes = encrypted;
  if (ZEMdecryptString(decryptCipher.get(), decryptKey.get(), bytes, bytes) != 0) return std::nullopt;
  return bytes;
}

int ZEMconnectionSendFrame(ZEMconnection& connection, std::string_view body, int32_t* error) {
  return connection.descriptor != nullptr && orbel::writeFrame(*connection.descriptor, body, error) ? 0 : -1;
}
