#include "types/values/ZEMstring.h"

#include <string.h>

#include <algorithm>
#include <iterator>

#include "types/values/characters.h"
#include "utils/base/Immortal.h"

namespace {

/// The size of a UTF-8 character, from its lead byte alone. A stray continuation byte counts as four.
size_t characterSize(char leadByte) {
  const auto lead = static_cast<unsigned char>(leadByte);
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  return (lead & 0xF0) == 0xE0 ? 3 : 4;
}

/// The offset `count` characters behind `offset`; nothing when the text ends before that.
std::optional<size_t> skipCharacters(std::string_view text, size_t offset, size_t count) {
  for (; count > 0; --count) {
    if (offset == text.size()) return std::nullopt;
    offset = std::min(offset + characterSize(text[offset]), text.size());
  }
  return offset;
}

size_t measured(const char* text, size_t length) {
  return length == ZEMstring::kMeasure ? strlen(text) : length;
}

}  // namespace

int64_t findBytes(const void* bytes, size_t length, const void* pattern, size_t patternLength) {
  if (patternLength == 0 || patternLength > length) return ZEMstring::kNotFound;
  const void* match = memmem(bytes, length, pattern, patternLength);
  return match != nullptr ? static_cast<const char*>(match) - static_cast<const char*>(bytes)
                          : ZEMstring::kNotFound;
}

int64_t findBytesLast(const void* bytes, size_t length, const void* pattern, size_t patternLength) {
  if (patternLength == 0) return ZEMstring::kNotFound;
  const std::string_view text(static_cast<const char*>(bytes), length);
  const size_t match = text.rfind(std::string_view(static_cast<const char*>(pattern), patternLength));
  return match != std::string_view::npos ? static_cast<int64_t>(match) : ZEMstring::kNotFound;
}

ZEMstring::ZEMstring(const char* text, ZEMstringKind kind)
    : ZEMreferenceToData(new ZEMstringStorage(text, kind)) {}

ZEMstring::ZEMstring(std::string_view bytes, ZEMstringKind kind) : ZEMstring(std::string(bytes), kind) {}

ZEMstring::ZEMstring(std::string&& bytes, ZEMstringKind kind)
    : ZEMreferenceToData(new ZEMstringStorage(std::move(bytes), kind)) {}

const ZEMstring& ZEMstring::unset() {
  static const orbel::Immortal<ZEMstring> string;
  return string.value;
}

int64_t ZEMstring::find(const char* text, size_t textLength, size_t start) const {
  if (start > length()) return kNotFound;
  const int64_t match = findBytes(data() + start, length() - start, text, measured(text, textLength));
  return match != kNotFound ? static_cast<int64_t>(start) + match : kNotFound;
}

int64_t ZEMstring::find(const ZEMstring& pattern, size_t start) const {
  return find(pattern.data(), pattern.length(), start);
}

int64_t ZEMstring::rfind(const char* text, size_t textLength, size_t end) const {
  return findBytesLast(data(), std::min(end, length()), text, measured(text, textLength));
}

int64_t ZEMstring::rfind(const ZEMstring& pattern, size_t end) const {
  return rfind(pattern.data(), pattern.length(), end);
}

ZEMstring ZEMstring::substring(size_t start, size_t pieceLength) const {
  const std::string_view bytes = view().substr(std::min(start, length()), pieceLength);
  if (bytes.size() == length()) return *this;
  if (bytes.empty()) return ZEMstring("");
  ZEMstring piece(bytes, kind());
  if (kind() == ZEMstringKind::Binary) piece->classify();
  return piece;
}

std::optional<ZEMstring> ZEMstring::substringByCharacters(size_t first, size_t count) const {
  const auto start = skipCharacters(view(), 0, first);
  const auto end = start ? skipCharacters(view(), *start, count) : std::nullopt;
  if (!end) return std::nullopt;
  return substring(*start, *end - *start);
}

size_t ZEMstring::characterCount() const {
  const std::string_view text = view();
  size_t count = 0;
  for (size_t offset = 0; offset < text.size(); offset += characterSize(text[offset])) ++count;
  return count;
}

uint32_t ZEMstring::characterAt(size_t index) const {
  const std::string_view text = view();
  const auto offset = skipCharacters(text, 0, index);
  if (!offset || *offset == text.size()) return 0;
  uint32_t packed = 0;
  for (const unsigned char byte : text.substr(*offset, characterSize(text[*offset])))
    packed = packed << 8 | byte;
  return packed;
}

ZEMstring ZEMstring::reverse() const {
  const std::string_view text = view();
  return ZEMstring(std::string(text.rbegin(), text.rend()), kind());
}

ZEMstring ZEMstring::printableOnly() const {
  std::string text(view());
  std::erase_if(text, [](char c) { return !orbel::isGraphicByte(c) && !orbel::isSpaceByte(c); });
  return ZEMstring(std::move(text));
}

ZEMstring ZEMstring::concat(const ZEMstring& other) const {
  if (empty()) return other;
  if (other.empty()) return *this;
  return ZEMstring(ZEMstringStorage::concatenate(**this, *other));
}

ZEMstring& ZEMstring::operator+=(const ZEMstring& other) {
  const ZEMstringKind joined = kind() | other.kind();
  if (storage()->referenceCount() == 1) {
    storage()->append(other.view());
  } else {
    *this = ZEMstring(ZEMstringStorage::concatenate(**this, *other));
  }
  storage()->setKind(joined != ZEMstringKind::None ? joined : ZEMstringStorage::defaultKindFor(length()));
  return *this;
}
