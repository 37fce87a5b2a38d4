#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>

namespace orbel {

/// A set of taken slots, kept as its runs of consecutive numbers.
class SlotRuns {
 public:
  /// The last slot of the run that holds `slot`; nothing when the slot is free.
  std::optional<uint32_t> endOfRunAt(uint32_t slot) const {
    const auto above = runs_.upper_bound(slot);
    if (above == runs_.begin() || std::prev(above)->second < slot) return std::nullopt;
    return std::prev(above)->second;
  }

  /// The first slot of the first run that starts above `slot`.
  std::optional<uint32_t> startOfRunAbove(uint32_t slot) const {
    const auto above = runs_.upper_bound(slot);
    if (above == runs_.end()) return std::nullopt;
    return above->first;
  }

  /// The slot must be free.
  void take(uint32_t slot) {
    auto above = runs_.upper_bound(slot);
    uint32_t last = slot;
    if (above != runs_.end() && above->first == slot + 1) {
      last = above->second;
      above = runs_.erase(above);
    }
    if (above != runs_.begin() && std::prev(above)->second == slot - 1) {
      std::prev(above)->second = last;
    } else {
      runs_.emplace_hint(above, slot, last);
    }
  }

  /// The slot must be taken.
  void free(uint32_t slot) {
    const auto run = std::prev(runs_.upper_bound(slot));
    if (slot < run->second) runs_.emplace_hint(std::next(run), slot + 1, run->second);
    if (run->first == slot) {
      runs_.erase(run);
    } else {
      run->second = slot - 1;
    }
  }

 private:
  std::map<uint32_t, uint32_t> runs_;  ///< From the first slot of each run to its last.
};

}  // namespace orbel
