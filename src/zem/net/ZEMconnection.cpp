#include "zem/net/ZEMconnection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include "types/system/debug_flags.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMprocessIdentity.h"
#include "utils/logging/log.h"
#include "zem/net/domain_keys.h"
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
  const auto plaintext = encodeMessage(value);
  if (!plaintext) {
    ORBEL_LOG(appErr, kLogError, "sendMessage: the message cannot be encoded");
    return -1;
  }
  if (const auto body = encrypt(*plaintext)) return ZEMconnectionSendFrame(*this, *body, error);
  if (ZEMdebugging(ZEM_DEBUG_EXCEPTIONS)) std::fputs("sendMessage:encrypt failed\n", stderr);
  return -1;
}

int ZEMconnection::receiveMessage(ZEMtype& value, int32_t* error) {
  const auto body = receiveString(error);
  if (!body) return -1;
  const auto plaintext = decrypt(*body);
  if (!plaintext) {
    if (ZEMdebugging(ZEM_DEBUG_EVENTS)) std::fputs("receiveMessage:decrypt failed\n", stderr);
    return -1;
  }
  const auto decoded = decodeMessage(*plaintext);
  if (decoded == nullptr) return -1;
  value = std::move(*decoded);
  return 0;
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

int ZEMconnectionSendFrame(ZEMconnection& connection, const ZEMstring& body, int32_t* error) {
  return connection.descriptor != nullptr && orbel::writeFrame(*connection.descriptor, body.view(), error)
             ? 0
             : -1;
}
