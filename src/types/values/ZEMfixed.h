#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "types/values/ZEMreferenceToData.h"

struct DecimalRecord;

/// How generated code hands over a fixed-point constant.
struct ZEMfixedConstant {
  double d;
};

/// An exact decimal number of any length. It never changes, so threads may share it freely.
class ZEMfixedStorage final : public ZEMreferenceCount {
 public:
  /// Zero.
  ZEMfixedStorage();
  explicit ZEMfixedStorage(int32_t value);
  explicit ZEMfixedStorage(int64_t value);
  /// Rounds to 15 significant digits. A NaN or an infinity gives zero and a warning.
  explicit ZEMfixedStorage(double value);
  /// Reads texts such as "12", "-0.5" and "1.5E3". A malformed one gives zero and a warning.
  explicit ZEMfixedStorage(const char* text);
  /// Reads the same texts; null, after the warning, for one that is malformed or out of range.
  static std::unique_ptr<ZEMfixedStorage> fromText(const char* text);
  /// Takes over a number made by decimal_init.
  explicit ZEMfixedStorage(DecimalRecord* adopted) : number_(adopted) {}
  ~ZEMfixedStorage() override;

  ZEMfixedStorage* deepCopy() const override;

  const DecimalRecord* number() const { return number_; }
  bool isZero() const;

  /// -1, 0 or 1.
  int compare(const ZEMfixedStorage& other) const;
  bool operator==(const ZEMfixedStorage& other) const { return compare(other) == 0; }
  bool operator!=(const ZEMfixedStorage& other) const { return compare(other) != 0; }
  bool operator<(const ZEMfixedStorage& other) const { return compare(other) < 0; }
  bool operator<=(const ZEMfixedStorage& other) const { return compare(other) <= 0; }
  bool operator>(const ZEMfixedStorage& other) const { return compare(other) > 0; }
  bool operator>=(const ZEMfixedStorage& other) const { return compare(other) >= 0; }

  /// Every digit and at least one decimal, however long: "5.0", "-0.25".
  std::string fullText() const;
  /// The text that shows the number, in pieces of a few kilobytes handed to `write` for as long as it
  /// returns true: the full text, unless that would spell more places than an operation lays out
  /// (kDecimalMostDigits), as a far exponent does in a few bytes; then the scientific form. So the text
  /// costs what the digits cost.
  void textInPieces(const std::function<bool(std::string_view)>& write) const;

  /// Every digit in the scientific form, "1.2345E+2", "-5E-1", which reads back exactly.
  std::string scientificText() const;

  /// The same in the caller's buffer, which is returned. Where it does not fit, the scientific form
  /// with as many digits as there is room for; where not even one fits, the empty text.
  char* toText(char* buffer, size_t capacity) const;

  /// The scientific form, "1.2345E+2", shortened to fit a 256-byte area. The area belongs to the
  /// calling thread and is overwritten by its next call.
  const char* toString() const;

 private:
  DecimalRecord* number_;
};

/// The holder of a fixed-point value. Every result goes into a new storage.
class ZEMfixed : public ZEMreferenceToData<ZEMfixedStorage> {
 public:
  using ZEMreferenceToData::ZEMreferenceToData;
  using ZEMreferenceToData::operator*;

  /// Zero.
  ZEMfixed() : ZEMreferenceToData(new ZEMfixedStorage) {}
  explicit ZEMfixed(const ZEMfixedConstant& constant) : ZEMreferenceToData(new ZEMfixedStorage(constant.d)) {}

  /// Sums, differences and products are exact. A quotient is truncated to 16 significant digits,
  /// and one more for each power of ten by which the dividend exceeds the divisor. Division by zero
  /// gives zero and a warning. Each gives nothing where the decimal arithmetic refuses the result, after
  /// its warning: one that would lay out more than kDecimalMostDigits digits, or whose exponent would
  /// leave 32 bits.
  std::optional<ZEMfixed> sum(const ZEMfixed& other) const;
  std::optional<ZEMfixed> difference(const ZEMfixed& other) const;
  std::optional<ZEMfixed> product(const ZEMfixed& other) const;
  std::optional<ZEMfixed> quotient(const ZEMfixed& other) const;

  /// The same, with zero for a refused result.
  ZEMfixed operator+(const ZEMfixed& other) const { return sum(other).value_or(ZEMfixed()); }
  ZEMfixed operator-(const ZEMfixed& other) const { return difference(other).value_or(ZEMfixed()); }
  ZEMfixed operator*(const ZEMfixed& other) const { return product(other).value_or(ZEMfixed()); }
  ZEMfixed operator/(const ZEMfixed& other) const { return quotient(other).value_or(ZEMfixed()); }

  ZEMfixed& operator+=(const ZEMfixed& other) { return *this = *this + other; }
  ZEMfixed& operator-=(const ZEMfixed& other) { return *this = *this - other; }
  ZEMfixed& operator*=(const ZEMfixed& other) { return *this = *this * other; }
  ZEMfixed& operator/=(const ZEMfixed& other) { return *this = *this / other; }

  ZEMfixed& operator+=(double other) { return *this += ZEMfixed(new ZEMfixedStorage(other)); }
  ZEMfixed& operator-=(double other) { return *this -= ZEMfixed(new ZEMfixedStorage(other)); }
  ZEMfixed& operator*=(double other) { return *this *= ZEMfixed(new ZEMfixedStorage(other)); }
  ZEMfixed& operator/=(double other) { return *this /= ZEMfixed(new ZEMfixedStorage(other)); }

  double toDouble() const;
  float toFloat() const { return static_cast<float>(toDouble()); }

  /// Rounds halves away from zero and saturates. The other integer kinds take the low bits of this.
  int64_t toInt64() const;
  int32_t toInt32() const { return static_cast<int32_t>(toInt64()); }
  uint64_t toUInt64() const { return static_cast<uint64_t>(toInt64()); }
  uint32_t toUInt32() const { return static_cast<uint32_t>(toInt64()); }
  uint16_t toUInt16() const { return static_cast<uint16_t>(toInt64()); }
  uint8_t toUInt8() const { return static_cast<uint8_t>(toInt64()); }
};
