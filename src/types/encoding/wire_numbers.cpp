#include "types/encoding/wire_numbers.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "decimal/decimal.h"
#include "types/values/ZEMfixed.h"

namespace orbel {
namespace {

constexpr int kDefaultPrecision = 6;
constexpr size_t kShortestTextSize = 32;
constexpr int kEveryDigit = -1;

locale_t classicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

template <class... Arguments>
std::string toChars(Arguments... arguments) {
  char text[kShortestTextSize];
  return {text, std::to_chars(text, std::end(text), arguments...).ptr};
}

std::string sixDigitText(double number) {
  return toChars(number, std::chars_format::general, kDefaultPrecision);
}

template <class Floating>
std::string floatingText(Floating number) {
  std::string text = sixDigitText(number);
  Floating readBack = 0;
  std::from_chars(text.data(), text.data() + text.size(), readBack);
  return readBack == number || !std::isfinite(number) ? text : toChars(number);
}

bool isInRange(double approximation) { return std::isfinite(approximation) && approximation != 0; }

/// The six digits of a double where they are exact, else every digit, as a plain decimal where that is
/// no longer than the scientific form. The plain text is only built when it is short.
std::string fixedText(const ZEMfixed& number) {
  if (number->isZero()) return "0";
  if (const double approximation = number.toDouble(); isInRange(approximation)) {
    std::string text = sixDigitText(approximation);
    if (ZEMfixedStorage(text.c_str()) == *number) return text;
  }
  std::string scientific = number->scientificText();
  if (decimal_fixpt_length(kEveryDigit, number->number()) > scientific.size()) return scientific;
  std::string plain = number->fullText();
  if (plain.ends_with(".0")) plain.erase(plain.find('.'));
  return plain.size() <= scientific.size() ? plain : scientific;
}

size_t digitsAt(std::string_view text, size_t position) {
  return std::min(text.find_first_not_of("0123456789", position), text.size()) - position;
}

/// A sign, digits with at most one point among them, and an exponent: what the decimal module reads
/// exactly, whatever the size of the number.
bool isDecimalText(std::string_view text) {
  size_t position = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
  size_t digits = digitsAt(text, position);
  position += digits;
  if (position < text.size() && text[position] == '.') {
    const size_t decimals = digitsAt(text, position + 1);
    digits += decimals;
    position += 1 + decimals;
  }
  if (digits == 0) return false;
  if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
    position +=
        text.substr(position + 1).starts_with('-') || text.substr(position + 1).starts_with('+') ? 2 : 1;
    const size_t exponentDigits = digitsAt(text, position);
    if (exponentDigits == 0) return false;
    position += exponentDigits;
  }
  return position == text.size();
}

/// Exactly, however far its exponent lies beyond the range of a double; none where it lies beyond the
/// range of a fixed number.
std::optional<ZEMtype> exactFixed(const std::string& text) {
  std::unique_ptr<ZEMfixedStorage> number = ZEMfixedStorage::fromText(text.c_str());
  if (number == nullptr) return std::nullopt;
  return ZEMtype(ZEMfixed(number.release()));
}

/// A text that only strtod reads, such as a hexadecimal number, goes through the double. No fixed number
/// is a NaN or an infinity.
std::optional<ZEMtype> fixedFromText(const std::string& text, double approximation) {
  if (isDecimalText(text)) return exactFixed(text);
  if (!std::isfinite(approximation)) return std::nullopt;
  return ZEMtype(ZEMfixed(new ZEMfixedStorage(approximation)));
}

}  // namespace

std::optional<std::string> wireNumberText(const ZEMtype& number) {
  if (number.type == ZEM_FLOAT) return floatingText(number.value.f);
  if (number.type == ZEM_DOUBLE) return floatingText(number.value.df);
  return fixedText(number.asFixed());
}

size_t wireNumberReach(uint32_t tag) {
  return tag == ZEM_FIXED ? std::string_view::npos : kMaxWireNumberSize;
}

std::optional<ZEMtype> wireNumberFromText(uint32_t tag, std::string_view text) {
  std::string terminated(text);
  if (tag == ZEM_FIXED && isDecimalText(terminated)) return exactFixed(terminated);
  char* end = nullptr;
  const double number = tag == ZEM_FLOAT ? strtof_l(terminated.c_str(), &end, classicLocale())
                                         : strtod_l(terminated.c_str(), &end, classicLocale());
  terminated.resize(end - terminated.data());
  if (terminated.empty()) return std::nullopt;
  if (tag == ZEM_FLOAT) return ZEMtype(static_cast<float>(number));
  if (tag == ZEM_DOUBLE) return ZEMtype(number);
  return fixedFromText(terminated, number);
}

}  // namespace orbel
