#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// The type for the character classes seen in a column and its longest text; 0 if it had no value.
uint8_t inferFieldType(uint32_t classMask, uint32_t maxWidth);

namespace orbel {

/// What the values of a column looked like: enough to choose its type without a second pass.
class ColumnProfile {
 public:
  /// The column's number is for the trace.
  void add(std::string_view text, size_t column);

  /// Text for a column without a value, and for one with a number that its type could not hold, or with
  /// more decimals than a scaled value keeps.
  uint8_t fieldType() const;
  uint32_t maxWidth() const { return maxWidth_; }

 private:
  void checkRange(std::string_view number);

  uint32_t classMask_ = 0;
  uint32_t maxWidth_ = 0;
  bool fitsSigned_ = true;  ///< Also as a scaled value.
  bool fitsUnsigned_ = true;
};

}  // namespace orbel
