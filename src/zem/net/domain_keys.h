#pragma once

// What the members of a security domain share, and so need in order to begin a negotiation.

#include <optional>

#include "types/values/ZEMstring.h"

namespace orbel {

/// The domain that needs no key file.
inline constexpr char kPublicDomain[] = "public";

/// The setting ORBEL_PUBLIC_PASSPHRASE, or its default.
const char* publicPassphrase();

/// Both are hexadecimal texts.
struct DomainKeys {
  ZEMstring ivText;
  ZEMstring announceKey;
};

/// For any domain but the public one this reads $ORBEL_ROOT/domains/DOMAIN.key, whose two lines are the
/// IV text and a key text. When it cannot, it logs an error and gives none.
std::optional<DomainKeys> domainKeys(const ZEMstring& domain, const ZEMstring& passphrase);

}  // namespace orbel
