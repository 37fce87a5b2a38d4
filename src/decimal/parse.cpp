// Numbers from texts, integers and doubles.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "decimal/decimal.h"
#include "decimal/errors.h"
#include "decimal/normal_form.h"

using namespace orbel::decimal;

namespace {

constexpr const char* kSetString = "decimal_set_string";

/// Far outside the valid range, and far from overflowing when digits are counted in.
constexpr int64_t kExponentLimit = INT64_MAX / 2;

/// Holds any int64, and any double of 15 digits, with a terminator.
using NumberText = std::array<char, 32>;

/// Packs the digits before and after the point into r; false when one of them is none.
bool packDigits(DecimalNumber r, std::string_view whole, std::string_view fraction) {
  r->reserve(static_cast<int64_t>(whole.size() + fraction.size()) / 2 + 1, kSetString);
  int32_t count = 0;
  for (const std::string_view part : {whole, fraction}) {
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      uint8_t& pair = r->data[count / 2];
      pair = count % 2 == 0 ? (c - '0') * 10 : pair + (c - '0');
      ++count;
    }
  }
  r->datalength = count;
  return true;
}

}  // namespace

bool decimal_set_string(DecimalNumber r, const char* text) {
  const char* start = text + std::strspn(text, " \t");
  const int sign = *start == '-' ? -1 : 1;
  if (*start == '-' || *start == '+') ++start;

  const std::string_view mantissa(start, std::strcspn(start, "eE"));
  const char* marker = start + mantissa.size();
  const int64_t exponent = *marker == '\0' ? 0 : std::strtoll(marker + 1, nullptr, 10);
  const std::string_view whole = mantissa.substr(0, mantissa.find('.'));
  const std::string_view fraction = mantissa.substr(std::min(whole.size() + 1, mantissa.size()));

  if (!packDigits(r, whole, fraction)) {
    warn(kSetString, "Non-digit char found in parse");
    dec_report_error(DECIMAL_WARNING, "Text =");
    dec_report_error(DECIMAL_WARNING, text);
    dec_set_to_zero(r);
    return false;
  }
  return finish(r, sign, std::clamp(exponent, -kExponentLimit, kExponentLimit) + std::ssize(whole),
                kSetString);
}

void decimal_set_long(DecimalNumber r, int64_t value) {
  NumberText text{};
  std::to_chars(text.begin(), text.end(), value);
  decimal_set_string(r, text.data());
}

void decimal_set_double(DecimalNumber r, double value) {
  if (!std::isfinite(value)) {
    warn("decimal_set_double", "Invalid double input (likely a NAN or +/- INF)");
    return dec_set_to_zero(r);
  }
  constexpr int kDecimals = std::numeric_limits<double>::digits10 - 1;
  NumberText text{};
  std::to_chars(text.begin(), text.end(), value, std::chars_format::scientific, kDecimals);
  decimal_set_string(r, text.data());
}
