#pragma once

// What varpeek does with each variable of a segment: match it against the names on the command line,
// store the values given with them, and print it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/varpeek/typed_value.h"
#include "utils/base/RegionView.h"
#include "utils/base/VariableRecord.h"

namespace orbel {

/// The command line takes at most this many names, and as many segment files.
inline constexpr size_t kMaxFilterWords = 100;
inline constexpr size_t kMaxSegmentFiles = 100;

/// A name from the command line, perhaps with a value to store: "count", "/io/count", "count=0x10".
struct FilterWord {
  explicit FilterWord(const char* word);

  std::string_view name;        ///< Up to the first '='. A leading '/' makes it a full path.
  const char* value = nullptr;  ///< After the first '=', or null.
};

struct QuerySettings {
  bool assigns() const;

  uint32_t mask = 0;  ///< Bits of formatVariableRecord.
  bool quiet = false;
  bool skipZero = false;
  bool statistics = false;
  std::vector<FilterWord> filters;  ///< None: every variable.
};

/// Queries the variables of one segment, which other processes may be using meanwhile.
class VariableQuery {
 public:
  VariableQuery(const QuerySettings& settings, const RegionView& region)
      : settings_(settings), region_(region) {}

  /// Stores the values of the names that match the record and prints it once for each; returns how
  /// many matched. A value that the variable cannot take, and any value for a fixed-point variable or
  /// one of a type unknown here, is refused with a message, counted in `refusals`, and neither stored
  /// nor printed. Without names, prints any record but a node and returns 1. -1 when its parents lead
  /// out of the segment or go round in a loop.
  int assignVariableValue(VariableRecord* record) const;

  int refusals() const { return refusals_; }

  /// Prints one line by the mask, unless the run is quiet or skips this zero value.
  void printVariable(const VariableRecord& record, const char* path) const;

 private:
  bool names(const FilterWord& filter, const VariableRecord& record, std::string_view path) const;
  void refuse(const FilterWord& filter, const VariableRecord& record, const char* path,
              Assignment assignment) const;

  const QuerySettings& settings_;
  const RegionView& region_;
  mutable int refusals_ = 0;  ///< The query is const towards the segment, not towards its own count.
};

}  // namespace orbel
