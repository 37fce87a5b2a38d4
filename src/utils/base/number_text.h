#pragma once

// Numbers to decimal text and back, with no allocation and no locale. A `length` result excludes the
// terminator and may be null. No writer passes its output size: text that does not fit is cut.

#include <cstdint>
#include <ctime>

/// Buffer sizes that hold any 64-bit integer, any double and any date and time.
inline constexpr uint32_t kIntegerTextSize = 24;
inline constexpr uint32_t kDoubleTextSize = 330;
inline constexpr uint32_t kDateTimeTextSize = 32;

/// The integer writers fill the buffer from its end, with the terminator at `size - 4`, and return
/// the start of the text. A buffer that is too small keeps the last digits.
char* uint64ToText(char* buffer, uint32_t size, uint64_t value, uint32_t* length = nullptr);
char* int64ToText(char* buffer, uint32_t size, int64_t value, uint32_t* length = nullptr);
char* uint64ToPaddedText(char* buffer, uint32_t size, uint64_t value, int32_t width, char pad);

/// Special values of a `decimals` or `precision` argument.
inline constexpr int32_t kNoDecimals = -1;
inline constexpr int32_t kAllDecimals = -2;
inline constexpr int32_t kTrimmedDecimals = -3;

/// Writes `scaled` / 10^`precision` with `decimals` digits after the point, cut or padded. The point
/// stays ("12.") except with kNoDecimals. A precision above 10 is reported and reduced to 2.
char* scaledToFixedText(char* output, uint32_t size, int64_t scaled, uint32_t precision, uint32_t* length,
                        int32_t decimals);

/// Writes `precision` decimals, cut unless `round` is set. A negative precision gives six, less their
/// trailing zeros: 2.0 is "2" with -1 and "2.0" with any other.
char* doubleToFixedText(char* output, uint32_t size, uint32_t* length, int32_t precision, bool round,
                        double value);

/// The number `value` / 10^`precision`.
struct ScaledNumber {
  int64_t value;
  uint32_t precision;
  bool operator==(const ScaledNumber&) const = default;
};

/// The readers detect no errors. They skip what precedes the first digit or sign; after that every
/// byte is a position, so "42 " is 420. A run too long for the type gives 0, and other overflow wraps.
int64_t textToInt64(const char* text, uint32_t length);
int32_t textToInt32(const char* text, uint32_t length);

/// For these two, a length of 0 means up to the terminator. The precision used is at most 15;
/// kAllDecimals takes as many decimals as the text has and the value can hold.
ScaledNumber textToScaled(const char* text, uint32_t length, int32_t precision);
double doubleFromText(const char* text, uint32_t length);

/// A broken-down time with its fraction of a second.
struct DateTime {
  std::tm fields;
  uint64_t nanoseconds;
};

/// Bits of the `parts` argument.
inline constexpr uint32_t kDatePart = 0x1;
inline constexpr uint32_t kTimePart = 0x2;

/// Between date fields, between time fields, before the nanoseconds, between date and time.
inline constexpr char kDateTimeSeparators[] = "/:. ";

/// Writes "2020/07/25 21:02:50.123456789". `separators` has four characters, of which a zero is left out.
char* formatDateTime(const DateTime& time, char* output, uint32_t size, uint32_t* length, uint32_t parts,
                     const char* separators = kDateTimeSeparators);
