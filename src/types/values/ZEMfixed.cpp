#include "types/values/ZEMfixed.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "decimal/DecimalRecord.h"
#include "decimal/decimal.h"

namespace {

constexpr int kAllDigits = -1;
constexpr int kDivisionPlaces = 15;
constexpr size_t kStringAreaSize = 256;
constexpr size_t kTextPieceSize = 4096;

/// Writes the scientific form with as many digits as fit.
char* writeScientific(char* buffer, size_t capacity, ConstDecimalNumber number) {
  const size_t digits = decimal_significant_digits(number);
  int places = digits < capacity ? kAllDigits : static_cast<int>(capacity) - 1;
  std::string text(std::min(digits, capacity) + kDecimalScientificExtra, '\0');
  for (;;) {
    decimal_to_string(text.data(), places, number);
    const size_t size = std::strlen(text.data()) + 1;
    if (size <= capacity) return std::strcpy(buffer, text.data());
    if (places == 0 || digits == 1) return std::strcpy(buffer, "");
    places = (places == kAllDigits ? static_cast<int>(digits) - 1 : places) - 1;
  }
}

template <class Operation>
std::optional<ZEMfixed> compute(Operation operation, const ZEMfixed& a, const ZEMfixed& b) {
  // Freed if the operation runs out of memory and throws, or is refused.
  std::unique_ptr<DecimalRecord, void (*)(DecimalNumber)> result(decimal_init(), decimal_free);
  if (!operation(result.get(), a->number(), b->number())) return std::nullopt;
  auto* storage = new ZEMfixedStorage(result.get());
  result.release();
  return ZEMfixed(storage);
}

bool divide(DecimalNumber r, ConstDecimalNumber a, ConstDecimalNumber b) {
  return decimal_divide(r, kDivisionPlaces, a, b);
}

}  // namespace

ZEMfixedStorage::ZEMfixedStorage() : number_(decimal_init()) {}

ZEMfixedStorage::ZEMfixedStorage(int32_t value) : ZEMfixedStorage(int64_t{value}) {}

ZEMfixedStorage::ZEMfixedStorage(int64_t value) : ZEMfixedStorage() { decimal_set_long(number_, value); }

ZEMfixedStorage::ZEMfixedStorage(double value) : ZEMfixedStorage() { decimal_set_double(number_, value); }

ZEMfixedStorage::ZEMfixedStorage(const char* text) : ZEMfixedStorage() { decimal_set_string(number_, text); }

std::unique_ptr<ZEMfixedStorage> ZEMfixedStorage::fromText(const char* text) {
  auto number = std::make_unique<ZEMfixedStorage>();
  if (!decimal_set_string(number->number_, text)) return nullptr;
  return number;
}

ZEMfixedStorage::~ZEMfixedStorage() { decimal_free(number_); }

ZEMfixedStorage* ZEMfixedStorage::deepCopy() const {
  std::unique_ptr<ZEMfixedStorage> copy(new ZEMfixedStorage);
  decimal_copy(copy->number_, number_);
  return copy.release();
}

bool ZEMfixedStorage::isZero() const { return decimal_sign(number_) == 0; }

int ZEMfixedStorage::compare(const ZEMfixedStorage& other) const {
  return number_ == other.number_ ? 0 : decimal_compare(number_, other.number_);
}

std::string ZEMfixedStorage::fullText() const {
  std::string text(decimal_fixpt_length(kAllDigits, number_), '\0');
  decimal_to_fixpt_string(text.data(), kAllDigits, number_);
  return text;
}

void ZEMfixedStorage::textInPieces(const std::function<bool(std::string_view)>& write) const {
  const DecimalRecord& number = *number_;
  const int64_t exponent = number.exponent;
  const int64_t places =
      std::max<int64_t>(exponent, 1) + std::max<int64_t>(0, int64_t{number.datalength} - exponent);
  if (places > kDecimalMostDigits) {
    write(scientificText());
    return;
  }
  std::array<char, kTextPieceSize> piece;
  const size_t length = decimal_fixpt_length(kAllDigits, number_);
  if (length < piece.size()) {
    decimal_to_fixpt_string(piece.data(), kAllDigits, number_);
    write({piece.data(), length});
    return;
  }
  size_t used = 0;
  const auto put = [&](char c) {
    piece[used++] = c;
    if (used < piece.size()) return true;
    used = 0;
    return write({piece.data(), piece.size()});
  };
  const auto digits = [&](int64_t first, int64_t end) {
    for (int64_t index = first; index < end; ++index) {
      if (!put(static_cast<char>('0' + number.digit(index)))) return false;
    }
    return true;
  };
  const int64_t decimals = std::max<int64_t>(1, int64_t{number.datalength} - exponent);
  if (number.sign < 0 && !put('-')) return;
  if (!digits(exponent - std::max<int64_t>(exponent, 1), exponent) || !put('.') ||
      !digits(exponent, exponent + decimals))
    return;
  if (used > 0) write({piece.data(), used});
}

std::string ZEMfixedStorage::scientificText() const {
  std::string text(decimal_significant_digits(number_) + kDecimalScientificExtra, '\0');
  decimal_to_string(text.data(), kAllDigits, number_);
  text.resize(text.find('\0'));
  return text;
}

char* ZEMfixedStorage::toText(char* buffer, size_t capacity) const {
  if (capacity == 0) return buffer;
  if (decimal_fixpt_length(kAllDigits, number_) >= capacity)
    return writeScientific(buffer, capacity, number_);
  decimal_to_fixpt_string(buffer, kAllDigits, number_);
  return buffer;
}

const char* ZEMfixedStorage::toString() const {
  thread_local char area[kStringAreaSize];
  return writeScientific(area, sizeof area, number_);
}

std::optional<ZEMfixed> ZEMfixed::sum(const ZEMfixed& other) const {
  return compute(decimal_add, *this, other);
}

std::optional<ZEMfixed> ZEMfixed::difference(const ZEMfixed& other) const {
  return compute(decimal_subtract, *this, other);
}

std::optional<ZEMfixed> ZEMfixed::product(const ZEMfixed& other) const {
  return compute(decimal_multiply, *this, other);
}

std::optional<ZEMfixed> ZEMfixed::quotient(const ZEMfixed& other) const {
  return compute(divide, *this, other);
}

double ZEMfixed::toDouble() const { return decimal_to_double(storage()->number()); }

int64_t ZEMfixed::toInt64() const { return decimal_to_long(storage()->number()); }
