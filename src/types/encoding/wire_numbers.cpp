#include "types/encoding/wire_numbers.h"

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
constexpr int kMaxFixedDigits = 500;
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

std::string scientificText(const ZEMfixedStorage& number) {
  char buffer[kMaxFixedDigits + kDecimalScientificExtra];
  decimal_to_string(buffer, kMaxFixedDigits - 1, number.number());
  const std::string_view padded(buffer);
  const size_t exponent = padded.find('E');
  return std::string(padded.substr(0, padded.find_last_not_of("0.", exponent - 1) + 1))
      .append(padded.substr(exponent));
}

std::string plainText(const ZEMfixedStorage& number) {
  std::string text = number.fullText();
  if (text.ends_with(".0")) text.erase(text.find('.'));
  return text;
}

bool isInRange(double approximation) { return std::isfinite(approximation) && approximation != 0; }

std::optional<std::string> fixedText(const ZEMfixed& number) {
  if (number->isZero()) return "0";
  const double approximation = number.toDouble();
  if (!isInRange(approximation)) return std::nullopt;
  std::string text = sixDigitText(approximation);
  if (ZEMfixedStorage(text.c_str()) == *number) return text;
  text = scientificText(*number);
  if (decimal_fixpt_length(kEveryDigit, number->number()) > kMaxFixedDigits) return text;
  std::string plain = plainText(*number);
  return plain.size() <= text.size() ? plain : text;
}

/// Keeps every digit of a decimal text. The range of a double limits the exponent, so that a few bytes
/// from a peer cannot turn into gigabytes of digits.
ZEMfixed fixedFromText(const std::string& text, double approximation) {
  const bool isDecimal = text.find_first_not_of("0123456789+-.eE") == std::string::npos;
  return ZEMfixed(isDecimal && isInRange(approximation) ? new ZEMfixedStorage(text.c_str())
                                                        : new ZEMfixedStorage(approximation));
}

}  // namespace

std::optional<std::string> wireNumberText(const ZEMtype& number) {
  if (number.type == ZEM_FLOAT) return floatingText(number.value.f);
  if (number.type == ZEM_DOUBLE) return floatingText(number.value.df);
  return fixedText(number.asFixed());
}

std::optional<ZEMtype> wireNumberFromText(uint32_t tag, std::string_view text) {
  std::string terminated(text);
  char* end = nullptr;
  const double number = tag == ZEM_FLOAT ? strtof_l(terminated.c_str(), &end, classicLocale())
                                         : strtod_l(terminated.c_str(), &end, classicLocale());
  terminated.resize(end - terminated.data());
  if (terminated.empty()) return std::nullopt;
  if (tag == ZEM_FLOAT) return ZEMtype(static_cast<float>(number));
  if (tag == ZEM_DOUBLE) return ZEMtype(number);
  return ZEMtype(fixedFromText(terminated, number));
}

}  // namespace orbel
