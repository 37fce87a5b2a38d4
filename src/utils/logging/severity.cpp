#include "utils/logging/severity.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "utils/base/BoundedText.h"

namespace {

constexpr uint32_t kLabelSlots = 26;
constexpr uint32_t kLabelSize = 12;
constexpr uint32_t kUnknownSlot = 0;
constexpr uint32_t kUserSlot = 7;

char labels[kLabelSlots][kLabelSize] = {"UNKNOWN", "TRACE", "DEBUG", "INFO",
                                        "WARNING", "ERROR", "FATAL", "USER"};

/// TRACE to FATAL have the slots 1 to 6. The user levels go by value, not by bit: 7, 8, 9, 11, 15, 23.
uint32_t slotOf(uint32_t level) {
  if ((level & kLogSeverityBits) == 0) return kUnknownSlot;
  const auto position = static_cast<uint32_t>(std::countr_zero((level & kLogSeverityBits) / kLogTrace)) + 1;
  return position < kUserSlot ? position : kUserSlot + level / (2 * kLogUser);
}

}  // namespace

const char* getSeverityLabel(uint32_t level, uint32_t* length) {
  uint32_t slot = slotOf(level);
  if (slot >= kLabelSlots)
    std::fprintf(stderr, "getSeverityLabel: refused level=%u subscript=%u\n", level, slot);
  if (slot >= kLabelSlots || labels[slot][0] == '\0') slot = kUnknownSlot;
  if (length != nullptr) *length = static_cast<uint32_t>(std::strlen(labels[slot]));
  return labels[slot];
}

void setSeverityLabel(uint32_t level, const char* label) {
  const uint32_t slot = slotOf(level);
  if (slot < kUserSlot || slot >= kLabelSlots) {
    std::fprintf(stderr, "setSeverityLabel: refused, %s level=%u subscript=%u label=%s\n",
                 slot < kUserSlot ? "reserved" : "too large", level, slot, label);
    return;
  }
  orbel::BoundedText(labels[slot], kLabelSize) << label;
}
