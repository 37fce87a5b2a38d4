#include "zem/net/domain_keys.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "crypto/aes_block.h"
#include "types/encoding/ZEMbase64.h"
#include "utils/logging/log.h"
#include "zem/net/public_keys.h"

namespace orbel {
namespace {

constexpr size_t kAnnounceKeyBytes = 16;

const char* setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

ZEMstring announceKeyFrom(const ZEMstring& bytes) {
  return ZEMhexString(bytes.substring(0, kAnnounceKeyBytes));
}

std::optional<DomainKeys> publicDomainKeys(const ZEMstring& passphrase) {
  const auto publicKey = ZEMmakePublicKey(ZEMsecretFromPassphrase(passphrase));
  if (!publicKey) return std::nullopt;
  return DomainKeys{ZEMstring(setting("ORBEL_PUBLIC_IV", "000102030405060708090a0b0c0d0e0f")),
                    announceKeyFrom(*publicKey)};
}

bool isFileName(std::string_view name) {
  return !name.empty() &&
         std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\0'; });
}

bool isIvText(std::string_view text) {
  return text.size() == 2 * kAesBlockBytes &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::optional<DomainKeys> readKeyFile(std::string_view domain, const ZEMstring& passphrase) {
  if (!isFileName(domain)) return std::nullopt;
  std::ifstream file(std::string(setting("ORBEL_ROOT", ".")) + "/domains/" + std::string(domain) + ".key");
  std::string ivText;
  std::string keyText;
  if (!std::getline(file, ivText) || !std::getline(file, keyText)) return std::nullopt;
  if (!isIvText(ivText) || keyText.empty()) return std::nullopt;
  const ZEMstring secrets = ZEMstring(std::move(keyText)).concat(passphrase);
  return DomainKeys{ZEMstring(std::move(ivText)), announceKeyFrom(ZEMsha1String(secrets))};
}

}  // namespace

const char* publicPassphrase() { return setting("ORBEL_PUBLIC_PASSPHRASE", "orbel-public"); }

std::optional<DomainKeys> domainKeys(const ZEMstring& domain, const ZEMstring& passphrase) {
  if (domain.view() == kPublicDomain) return publicDomainKeys(passphrase);
  auto keys = readKeyFile(domain.view(), passphrase);
  if (!keys) ORBEL_LOG(appErr, kLogError, "no key material for domain ", domain.view());
  return keys;
}

}  // namespace orbel
