#include "utils/logging/directives.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "utils/base/BoundedText.h"
#include "utils/base/digit_tables.h"
#include "utils/base/number_text.h"
#include "utils/time/LocalDayCache.h"
#include "utils/time/clock.h"

namespace orbel {
namespace {

constexpr std::string_view kConversions = "cAEFGaefgdiouxXps";
constexpr std::string_view kFlags = "-+ #0";
constexpr int32_t kFixedDecimals = 6;

/// Widths and precisions stop growing here, beyond the longest line.
constexpr int kMaxWidth = 100'000;

template <typename T>
T valueAs(const LogElement& element) {
  T value;
  std::memcpy(&value, &element.value, sizeof value);
  return value;
}

bool hasTypeBits(const LogElement& element, LogElementType type) {
  const auto bits = static_cast<uint32_t>(type);
  return (static_cast<uint32_t>(element.type) & bits) == bits;
}

double realValue(const LogElement& element) {
  return hasTypeBits(element, LogElementType::Double) ? valueAs<double>(element) : valueAs<float>(element);
}

void renderHex(SlotWriter& out, std::string_view bytes, bool upperCase) {
  if (2 * bytes.size() > out.room()) {
    std::fprintf(stderr, "Truncated hexadecimal output from len=%zu to %zu\n", 2 * bytes.size(), out.room());
    bytes = bytes.substr(0, out.room() / 2);
  }
  char* digits = out.position();
  for (const unsigned char byte : bytes) {
    digits = std::copy_n((upperCase ? upperHexBytes : lowerHexBytes)[byte].data(), 2, digits);
  }
  out.commit(2 * bytes.size());
}

/// A printf directive reduced to what is safe to pass on: flags, and a literal width and precision. The
/// element decides the size of the argument, never the format.
class PrintfDirective {
 public:
  explicit PrintfDirective(std::string_view modifiers) {
    for (const char character : modifiers) {
      const size_t flag = kFlags.find(character);
      if (flag != std::string_view::npos && width_ == 0 && precision_ < 0) {
        flags_ |= 1u << flag;
      } else if (character == '.') {
        precision_ = 0;
      } else if (character >= '0' && character <= '9') {
        int& number = precision_ < 0 ? width_ : precision_;
        number = std::min(number * 10 + (character - '0'), kMaxWidth);
      }
    }
  }

  void render(SlotWriter& out, char conversion, const LogElement& element) const {
    if (element.isHex() && (conversion == 'x' || conversion == 'X')) {
      renderHex(out, element.bytes(), conversion == 'X');
    } else if (element.isHex() && (conversion == 'p' || conversion == 's')) {
      renderHex(out, element.bytes(), element.type == LogElementType::UpperHex);
    } else if (conversion == 's') {
      printText(out, element);
    } else if (conversion == 'p') {
      print(out, "", conversion, kNoPrecision, valueAs<void*>(element));
    } else if (conversion == 'c') {
      print(out, "", conversion, kNoPrecision, int{valueAs<unsigned char>(element)});
    } else if (std::strchr("diouxX", conversion) == nullptr) {
      print(out, "", conversion, precision_, realValue(element));
    } else if (hasTypeBits(element, LogElementType::Int64)) {
      print(out, "ll", conversion, precision_, valueAs<long long>(element));
    } else {
      print(out, "", conversion, precision_, valueAs<int>(element));
    }
  }

 private:
  static constexpr int kNoPrecision = -1;

  void printText(SlotWriter& out, const LogElement& element) const {
    if (!element.isPointer() && element.type != LogElementType::InlineBytes) return;
    const std::string_view text = element.bytes().substr(0, precision_ < 0 ? kMaxWidth : precision_);
    // A terminated copy, since the element's bytes need not be followed by a zero.
    print(out, "", 's', kNoPrecision, std::string(text).c_str());
  }

  template <typename T>
  void print(SlotWriter& out, std::string_view lengthLetters, char conversion, int precision, T value) const {
    char format[16];
    BoundedText text(format, sizeof format);
    text << '%';
    for (size_t flag = 0; flag < kFlags.size(); ++flag) {
      if (flags_ & (1u << flag)) text << kFlags[flag];
    }
    text << "*.*" << lengthLetters << conversion;
    const int length = std::snprintf(out.position(), out.room() + 1, format, width_, precision, value);
    if (length > 0 && static_cast<size_t>(length) <= out.room()) out.commit(static_cast<size_t>(length));
  }

  unsigned flags_ = 0;
  int width_ = 0;
  int precision_ = kNoPrecision;
};

DateTime localTimeOf(uint64_t nanoseconds, LocalDayCache& days) {
  const uint64_t seconds = nanoseconds / kNanosecondsPerSecond;
  return {days.lookup(LocalDayCache::keyFor(seconds))->toLocal(static_cast<int64_t>(seconds)),
          nanoseconds % kNanosecondsPerSecond};
}

/// The directives that need no printf. `name` is what follows the '%'. Returns false for any other.
bool renderPlain(SlotWriter& out, std::string_view name, const LogElement& element, LocalDayCache& days) {
  if (name == "B" || (name == "s" && element.isText())) {
    out.render(element.bytes());
    return true;
  }
  char buffer[kDoubleTextSize];
  uint32_t length;
  const char* text;
  if (name == "d" || name == "ld") {
    text = int64ToText(buffer, sizeof buffer,
                       name == "d" ? valueAs<int32_t>(element) : valueAs<int64_t>(element), &length);
  } else if (name == "u" || name == "lu") {
    text = uint64ToText(buffer, sizeof buffer, name == "u" ? valueAs<uint32_t>(element) : element.value,
                        &length);
  } else if (name == "f" || name == "g") {
    text = doubleToFixedText(buffer, sizeof buffer, &length, name == "f" ? kFixedDecimals : kAllDecimals,
                             false, realValue(element));
  } else if (name == "P") {
    text = scaledToFixedText(buffer, sizeof buffer, valueAs<int64_t>(element), element.length, &length,
                             kAllDecimals);
  } else if (name == "N") {
    text = formatDateTime(localTimeOf(element.value, days), buffer, sizeof buffer, &length,
                          kDatePart | kTimePart);
  } else {
    return false;
  }
  out.render({text, length});
  return true;
}

/// The index of the character that ends the directive. Ours count only right after the '%'.
size_t findConversion(std::string_view format) {
  if (format.size() > 1 && (format[1] == 'B' || format[1] == 'N' || format[1] == 'P')) return 1;
  return format.find_first_of(kConversions, 1);
}

}  // namespace

size_t renderDirective(SlotWriter& out, std::string_view format, const LogElement* element,
                       LocalDayCache& days) {
  const size_t end = findConversion(format);
  if (end == std::string_view::npos) {
    out.copy(format);
    return format.size();
  }
  if (element != nullptr && !renderPlain(out, format.substr(1, end), *element, days)) {
    PrintfDirective(format.substr(1, end - 1)).render(out, format[end], *element);
  }
  return end + 1;
}

}  // namespace orbel
