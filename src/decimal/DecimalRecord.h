#pragma once

#include <cstdint>

/// The number sign * 0.d1 d2 ... dn * 10^exponent. In the normal form, which every operation leaves
/// behind, neither d1 nor dn is 0, and zero is one digit 0 with exponent 0 and sign 0.
struct DecimalRecord {
  static constexpr uint64_t kValidId = 0x6BCC9AE5;
  static constexpr uint64_t kReleasedId = 0x0FFFFFF0;

  /// Zero. Up to 160 digits live inside the record, so most numbers never allocate.
  DecimalRecord() { firstArea_[0] = 0; }
  ~DecimalRecord();
  DecimalRecord(const DecimalRecord&) = delete;
  DecimalRecord& operator=(const DecimalRecord&) = delete;

  /// Bytes of `data` in use.
  int64_t byteLength() const { return (int64_t{datalength} + 1) / 2; }

  /// The digit at an index from 0; 0 outside the significant digits.
  int digit(int64_t index) const {
    if (index < 0 || index >= datalength) return 0;
    return index % 2 == 0 ? data[index / 2] / 10 : data[index / 2] % 10;
  }

  /// Makes room for `bytes`, keeping the digits. `operation` is named when memory runs out.
  void reserve(int64_t bytes, const char* operation) {
    if (bytes > allocated) grow(bytes, operation);
  }

  /// Two digits to a byte, 10 * first + second, most significant first; an odd count ends in a 0.
  uint8_t* data = firstArea_;
  uint64_t id = kValidId;
  int32_t allocated = kFirstAreaBytes;
  int32_t datalength = 1;
  int32_t exponent = 0;
  int32_t sign = 0;

 private:
  static constexpr int kFirstAreaBytes = 80;

  void grow(int64_t bytes, const char* operation);

  uint8_t firstArea_[kFirstAreaBytes];
};
