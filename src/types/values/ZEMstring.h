#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/values/ZEMreferenceToData.h"
#include "types/values/ZEMstringStorage.h"

/// The holder of a string. Positions count bytes unless the name says characters, which are UTF-8.
class ZEMstring : public ZEMreferenceToData<ZEMstringStorage> {
 public:
  static constexpr int64_t kNotFound = -1;
  static constexpr size_t kMeasure = ZEMstringStorage::kMeasure;
  /// As the end of a search or the length of a substring.
  static constexpr size_t kWhole = ~size_t{0};

  using ZEMreferenceToData::ZEMreferenceToData;
  /// The unset string.
  ZEMstring() : ZEMreferenceToData(new ZEMstringStorage) {}
  ZEMstring(const char* text, ZEMstringKind kind = ZEMstringKind::Text);
  explicit ZEMstring(std::string_view bytes, ZEMstringKind kind = ZEMstringKind::Text);
  explicit ZEMstring(std::string&& bytes, ZEMstringKind kind = ZEMstringKind::Text);

  /// An unset string for the whole process, to pass where none is at hand.
  static const ZEMstring& unset();

  std::string_view view() const { return storage()->view(); }
  size_t length() const { return storage()->length(); }
  bool empty() const { return length() == 0; }
  const char* data() const { return storage()->data(); }
  const char* c_str() const { return storage()->c_str(); }
  ZEMstringKind kind() const { return storage()->kind(); }

  /// The first occurrence at or after `start`. An empty pattern is never found.
  int64_t find(const char* text, size_t length = kMeasure, size_t start = 0) const;
  int64_t find(const ZEMstring& pattern, size_t start = 0) const;
  /// The last occurrence that lies wholly within the first `end` bytes.
  int64_t rfind(const char* text, size_t length = kMeasure, size_t end = kWhole) const;
  int64_t rfind(const ZEMstring& pattern, size_t end = kWhole) const;

  /// The range is clipped to the string. A piece of a binary string is classified anew.
  ZEMstring substring(size_t start, size_t length = kWhole) const;
  /// Nothing when the string has fewer characters than asked for.
  std::optional<ZEMstring> substringByCharacters(size_t first, size_t count) const;
  size_t characterCount() const;
  /// The character's bytes, the first one highest; 0 beyond the end.
  uint32_t characterAt(size_t index) const;

  ZEMstring reverse() const;
  /// Only the graphic and white-space bytes, as text.
  ZEMstring printableOnly() const;
  /// Shares the other side's storage when one side is empty.
  ZEMstring concat(const ZEMstring& other) const;
  /// In place, in amortised constant time, when nobody shares the storage.
  ZEMstring& operator+=(const ZEMstring& other);

  bool operator==(const ZEMstring& other) const { return **this == *other; }
  std::strong_ordering operator<=>(const ZEMstring& other) const { return **this <=> *other; }
  bool operator==(const char* text) const { return **this == text; }
};

/// The first and the last occurrence of a pattern; -1 when it is empty or absent.
int64_t findBytes(const void* bytes, size_t length, const void* pattern, size_t patternLength);
int64_t findBytesLast(const void* bytes, size_t length, const void* pattern, size_t patternLength);
