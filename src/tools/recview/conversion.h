#pragma once

// One conversion of a record's format text. The directive comes from the file, so it is taken apart
// and rebuilt from what is safe to hand to snprintf: flags, a literal width and precision, and for an
// integer its length letters. The argument is read from the element, never past its data.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "tools/recview/binary_log.h"
#include "utils/logging/SlotWriter.h"
#include "utils/time/LocalDayInfo.h"

namespace orbel {

/// The letters that end a directive. Any other character between '%' and one of these is kept in
/// the directive.
inline constexpr std::string_view kConversionLetters = "diouxXeEfFgGaAcspBNP";

/// Widths and precisions stop growing here, at the length of a line.
inline constexpr int kMaxFieldWidth = 4096;

class Conversion {
 public:
  /// `modifiers` are the characters between the '%' and the letter.
  Conversion(std::string_view modifiers, char letter);

  /// Appends the rendering of the element, cut to the room of `out`, whose area must have one spare
  /// byte behind it. An element without enough data for its value renders nothing.
  void render(SlotWriter& out, const RecordElement& element, const LocalDayInfo* day) const;

 private:
  enum class Length { None, Char, Short, Long, LongLong, Max, Size, Difference };

  void renderInteger(SlotWriter& out, const RecordElement& element) const;
  void renderReal(SlotWriter& out, const RecordElement& element) const;
  void renderText(SlotWriter& out, const RecordElement& element) const;
  void renderAddress(SlotWriter& out, const RecordElement& element) const;
  void renderCharacter(SlotWriter& out, const RecordElement& element) const;

  template <typename Signed>
  void printInteger(SlotWriter& out, uint64_t value) const;

  /// Writes `value` with a directive of those flags that are allowed, the width, the precision if
  /// there is one (a negative one counts as none), the length letters and the conversion letter.
  template <typename T>
  void print(SlotWriter& out, std::string_view allowedFlags, std::optional<int> precision,
             std::string_view lengthLetters, T value) const;

  char letter_;
  unsigned flags_ = 0;
  int width_ = 0;
  int precision_ = -1;
  Length length_ = Length::None;
};

}  // namespace orbel
