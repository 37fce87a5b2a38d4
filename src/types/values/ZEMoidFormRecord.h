#pragma once

#include <array>
#include <cstdint>

#include "types/values/ZEMassoc.h"
#include "types/values/ZEMprocessIdentity.h"

/// The six words and the attributes of an OID that originates in this process.
struct ZEMoidFormRecord {
  /// Shares the given attributes, or starts with none.
  ZEMoidFormRecord(uint32_t entity, uint32_t classVersion, uint32_t classKey, const ZEMassoc* given = nullptr)
      : attributes(given != nullptr ? *given : ZEMassoc()) {
    const ZEMoriginWords origin = processIdentity().originWords();
    words = {entity, classVersion, classKey, origin[0], origin[1], origin[2]};
  }

  std::array<uint32_t, 6> words;
  ZEMassoc attributes;
};
