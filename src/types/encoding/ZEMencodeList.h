#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "types/values/ZEMtype.h"
#include "utils/base/byte_cursor.h"

/// A long string that a list shares instead of copying it.
struct ZEMencodeChunk {
  size_t offset;  ///< How many of the list's own bytes come before it.
  ZEMstring bytes;
};

/// What encoders write into. Small pieces go into one growing buffer, and the bodies of long strings
/// are shared, so that they are copied only when the list is flattened.
struct ZEMencodeList {
  /// A length of the list to which it can be cut back.
  struct Mark {
    size_t ownBytes = 0;
    size_t chunks = 0;
  };

  explicit ZEMencodeList(uint32_t encodingVersion = 0) : version(encodingVersion) {}

  uint64_t totalLength() const;

  void append(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
  }

  /// Appends each number in big-endian order, as wide as its type.
  template <class... Numbers>
  void appendNumbers(Numbers... numbers) {
    char* out = extend((sizeof numbers + ...));
    ((numbers = orbel::inByteOrder(numbers, std::endian::big), std::memcpy(out, &numbers, sizeof numbers),
      out += sizeof numbers),
     ...);
  }

  void appendShared(const ZEMstring& string);

  Mark mark() const { return {size_, chunks_.size()}; }
  void cutBackTo(Mark mark);

  /// The version in which values are appended.
  uint32_t version;

 private:
  friend std::optional<std::string> ZEMflattenEncodingBytes(const ZEMencodeList& list, bool withVersionWord,
                                                            size_t room);

  char* extend(size_t count) {
    if (count > capacity_ - size_) grow(count);
    size_ += count;
    return buffer_.get() + (size_ - count);
  }
  void grow(size_t count);

  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::vector<ZEMencodeChunk> chunks_;
};

/// The list's bytes as one string, behind the 4-byte big-endian version word if asked. An empty list
/// gives none.
std::optional<ZEMstring> ZEMflattenEncoding(const ZEMencodeList& list, bool withVersionWord);
/// The same bytes, with room for `room` more behind them, so that they can be padded where they are.
std::optional<std::string> ZEMflattenEncodingBytes(const ZEMencodeList& list, bool withVersionWord,
                                                   size_t room);

/// Releases the list's bytes ahead of its destructor.
void ZEMfreeEncoding(ZEMencodeList& list);
