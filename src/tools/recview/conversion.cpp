#include "tools/recview/conversion.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "utils/base/BoundedText.h"
#include "utils/base/byte_cursor.h"
#include "utils/base/digit_tables.h"
#include "utils/base/number_text.h"
#include "utils/time/clock.h"

namespace orbel {
namespace {

constexpr std::string_view kFlags = "-+ #0";
constexpr std::string_view kLeftAlign = "-";
constexpr std::string_view kDecimalFlags = "-+ 0";

/// Between date and time a '@', unless the time stands in quotes.
constexpr char kTimeSeparators[] = "/:.@";
constexpr char kQuotedTimeSeparators[] = "/:. ";

constexpr auto kInt64Bits = static_cast<uint32_t>(LogElementType::Int64);
constexpr auto kDoubleBits = static_cast<uint32_t>(LogElementType::Double);

/// Reads the element's first value of type T, if its data holds one.
template <typename T>
bool readValue(const RecordElement& element, T& value) {
  ByteCursor in(element.data, std::endian::native);
  value = in.number<T>();
  return in.ok();
}

void renderHex(SlotWriter& out, std::string_view bytes, bool upperCase) {
  const auto& digits = upperCase ? upperHexBytes : lowerHexBytes;
  bytes = bytes.substr(0, out.room() / 2);
  char* at = out.position();
  for (const unsigned char byte : bytes) at = std::copy_n(digits[byte].data(), 2, at);
  out.commit(2 * bytes.size());
}

/// A count of nanoseconds as local date and time.
void renderTime(SlotWriter& out, const RecordElement& element, const LocalDayInfo* day) {
  uint64_t nanoseconds;
  if (!readValue(element, nanoseconds)) return;
  const auto seconds = static_cast<int64_t>(nanoseconds / kNanosecondsPerSecond);
  const bool quoted = !out.written().empty() && out.written().back() == '"';
  char text[kDateTimeTextSize];
  uint32_t length;
  formatDateTime({localTimeOf(seconds, day), nanoseconds % kNanosecondsPerSecond}, text, sizeof text, &length,
                 kDatePart | kTimePart, quoted ? kQuotedTimeSeparators : kTimeSeparators);
  out.copy({text, length});
}

/// A scaled integer, with as many decimals as the element's length says.
void renderScaled(SlotWriter& out, const RecordElement& element) {
  int64_t scaled;
  if (!readValue(element, scaled)) return;
  char text[kDoubleTextSize];
  uint32_t length;
  scaledToFixedText(text, sizeof text, scaled, element.header.length, &length, kAllDecimals);
  out.copy({text, length});
}

bool isHexBuffer(const RecordElement& element) {
  return element.header.type == LogElementType::LowerHex || element.header.type == LogElementType::UpperHex;
}

}  // namespace

Conversion::Conversion(std::string_view modifiers, char letter) : letter_(letter) {
  for (const char character : modifiers) {
    const size_t flag = kFlags.find(character);
    if (flag != std::string_view::npos && width_ == 0 && precision_ < 0) {
      flags_ |= 1u << flag;
    } else if (character == '.') {
      precision_ = std::max(precision_, 0);
    } else if (character >= '0' && character <= '9') {
      int& number = precision_ < 0 ? width_ : precision_;
      number = std::min(number * 10 + (character - '0'), kMaxFieldWidth);
    } else if (character == 'h') {
      length_ = length_ == Length::Short ? Length::Char : Length::Short;
    } else if (character == 'l') {
      length_ = length_ == Length::Long ? Length::LongLong : Length::Long;
    } else if (character == 'q') {
      length_ = Length::LongLong;
    } else if (character == 'j') {
      length_ = Length::Max;
    } else if (character == 'z') {
      length_ = Length::Size;
    } else if (character == 't') {
      length_ = Length::Difference;
    }
  }
}

void Conversion::render(SlotWriter& out, const RecordElement& element, const LocalDayInfo* day) const {
  switch (letter_) {
    case 'B':
      return out.copy(element.counted());
    case 'N':
      return renderTime(out, element, day);
    case 'P':
      return renderScaled(out, element);
    case 'x':
    case 'X':
      if (isHexBuffer(element)) return renderHex(out, element.counted(), letter_ == 'X');
      return renderInteger(out, element);
    case 's':
    case 'p':
      if (isHexBuffer(element)) {
        return renderHex(out, element.counted(), element.header.type == LogElementType::UpperHex);
      }
      return letter_ == 's' ? renderText(out, element) : renderAddress(out, element);
    case 'c':
      return renderCharacter(out, element);
    case 'd':
    case 'i':
    case 'o':
    case 'u':
      return renderInteger(out, element);
    default:
      return renderReal(out, element);
  }
}

void Conversion::renderInteger(SlotWriter& out, const RecordElement& element) const {
  uint64_t value;
  if (element.hasTypeBits(kInt64Bits)) {
    if (!readValue(element, value)) return;
  } else {
    uint32_t narrow;
    if (!readValue(element, narrow)) return;
    // A signed number keeps its sign when a length letter widens it.
    const bool isSigned = element.header.type == LogElementType::Int32;
    value = isSigned ? static_cast<uint64_t>(int64_t{static_cast<int32_t>(narrow)}) : narrow;
  }
  switch (length_) {
    case Length::None:
    case Length::Char:
    case Length::Short:
      return printInteger<int>(out, value);
    case Length::Long:
      return printInteger<long>(out, value);
    case Length::LongLong:
      return printInteger<long long>(out, value);
    case Length::Max:
      return printInteger<intmax_t>(out, value);
    case Length::Size:
      return printInteger<std::make_signed_t<size_t>>(out, value);
    case Length::Difference:
      return printInteger<ptrdiff_t>(out, value);
  }
}

template <typename Signed>
void Conversion::printInteger(SlotWriter& out, uint64_t value) const {
  static constexpr std::string_view kLetters[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
  const std::string_view letters = kLetters[static_cast<size_t>(length_)];
  // '#' has a meaning for o, x and X alone.
  if (letter_ == 'd' || letter_ == 'i') {
    print(out, kDecimalFlags, precision_, letters, static_cast<Signed>(value));
  } else {
    print(out, letter_ == 'u' ? kDecimalFlags : kFlags, precision_, letters,
          static_cast<std::make_unsigned_t<Signed>>(value));
  }
}

void Conversion::renderReal(SlotWriter& out, const RecordElement& element) const {
  double value;
  float narrow;
  if (element.hasTypeBits(kDoubleBits)) {
    if (!readValue(element, value)) return;
  } else if (readValue(element, narrow)) {
    value = narrow;
  } else {
    return;
  }
  print(out, kFlags, precision_, "", value);
}

void Conversion::renderText(SlotWriter& out, const RecordElement& element) const {
  // The precision bounds what snprintf reads, so the text needs no terminator.
  const std::string_view text = element.text();
  const size_t most = precision_ < 0 ? kMaxFieldWidth : static_cast<size_t>(precision_);
  print(out, kLeftAlign, static_cast<int>(std::min(text.size(), most)), "", text.data());
}

void Conversion::renderAddress(SlotWriter& out, const RecordElement& element) const {
  uint64_t value;
  if (readValue(element, value)) print(out, kLeftAlign, std::nullopt, "", reinterpret_cast<void*>(value));
}

void Conversion::renderCharacter(SlotWriter& out, const RecordElement& element) const {
  if (!element.data.empty())
    print(out, kLeftAlign, std::nullopt, "", int{static_cast<unsigned char>(element.data[0])});
}

template <typename T>
void Conversion::print(SlotWriter& out, std::string_view allowedFlags, std::optional<int> precision,
                       std::string_view lengthLetters, T value) const {
  char format[16];
  BoundedText specification(format, sizeof format);
  specification << '%';
  for (size_t flag = 0; flag < kFlags.size(); ++flag) {
    if ((flags_ & (1u << flag)) && allowedFlags.find(kFlags[flag]) != std::string_view::npos) {
      specification << kFlags[flag];
    }
  }
  specification << (precision ? "*.*" : "*") << lengthLetters << letter_;
  char* const at = out.position();
  const size_t room = out.room() + 1;
  const int written = precision ? std::snprintf(at, room, format, width_, *precision, value)
                                : std::snprintf(at, room, format, width_, value);
  if (written > 0) out.commit(std::min<size_t>(static_cast<size_t>(written), out.room()));
}

}  // namespace orbel
