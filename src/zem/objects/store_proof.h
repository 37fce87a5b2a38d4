#pragma once

// The proof that the environment itself wrote an object's stored data. Anyone who can reach the store can
// write there, so the access lists in stored data count only when the data ends in a tag keyed with a
// secret of the environment's own: the file that ORBEL_STORE_KEY_FILE names, by default store.key in the
// working directory, made with 32 random bytes and mode 0600 on first need. The secret is never logged,
// printed or sent.

#include "types/values/ZEMstring.h"

namespace orbel {

/// The bytes of the tag that ends proven data.
inline constexpr size_t kStoreProofBytes = 32;

/// The data followed by its tag; the data alone, with an ERROR logged once, when there is no secret.
ZEMstring withStoreProof(const ZEMstring& data);

/// Whether the data ends in the tag that withStoreProof gives the bytes before it.
bool hasStoreProof(const ZEMstring& data);

}  // namespace orbel
