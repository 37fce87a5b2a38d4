#include "types/values/ZEMmanifests.h"

uint32_t packSignature(int32_t argumentCount, const uint32_t* tags, uint32_t* mask) {
  constexpr int kFieldCount = 8;
  constexpr int kFieldBits = 4;
  constexpr uint32_t kFullField = 0xF;

  uint32_t signature = 0;
  uint32_t significant = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    const bool present = i < argumentCount;
    const uint32_t field = present ? tags[i] & kFullField : kFullField;
    signature = signature << kFieldBits | field;
    significant = significant << kFieldBits | (present && field != ZEM_ANY ? kFullField : 0);
  }
  if (mask != nullptr) *mask = significant;
  return signature;
}
