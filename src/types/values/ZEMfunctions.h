#pragma once

#include <cstdint>

#include "types/values/ZEMstring.h"

/// The hash behind assoc slots and OID words; never 0. It is weak, but peers, stored objects and compiled
/// code all depend on its values.
uint32_t ZEMhash(const void* bytes, uint32_t length);
inline uint32_t ZEMhash(std::string_view text) {
  return ZEMhash(text.data(), static_cast<uint32_t>(text.size()));
}
inline uint32_t ZEMhash(const ZEMstring& text) { return ZEMhash(text.view()); }

/// Wall-clock milliseconds since the epoch.
int64_t currentMilliseconds();
/// Since the start of the process.
int64_t millisecondsSinceStart();
int64_t ticksSinceStart();
