#pragma once

// A binary log record as a reader sees it: the header, and views of the texts and elements that lie
// within the record. Nothing in it is trusted until it has been checked against the record's length.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "utils/logging/LogManager.h"
#include "utils/logging/binary_record.h"

namespace orbel {

/// A record fills at most one slot of a log file's ring; a reader's buffer holds one whole.
inline constexpr uint32_t kMaxBinaryRecordSize = kLogFileSlotSize;

struct RecordElement {
  uint32_t typeBits() const { return static_cast<uint32_t>(header.type); }
  bool hasTypeBits(uint32_t bits) const { return (typeBits() & bits) == bits; }

  /// The bytes that the element's length counts, as far as its data reaches.
  std::string_view counted() const { return data.substr(0, header.length); }

  /// The data up to its first zero byte.
  std::string_view text() const { return data.substr(0, data.find('\0')); }

  BinaryElementHeader header;
  std::string_view data;  ///< Everything behind the header, padding included.
};

struct BinaryLogRecord {
  BinaryLogHeader header;
  std::string_view fileName;  ///< Up to its zero byte; empty when the writer stored none.
  std::string_view format;    ///< Up to its zero byte; empty without kLogKeepFormat.
  std::span<const RecordElement> elements;
};

/// The header with which `bytes` begin. None, and `why` says why, unless the magic is right and the
/// offsets and the length can describe a record.
std::optional<BinaryLogHeader> readRecordHeader(std::string_view bytes, const char** why);

/// Takes apart the record that fills `bytes`, whose header has passed readRecordHeader. The elements go
/// into `storage`, which has room for LogMessageRecord::kMaxElements. False, and `why` says why, for an
/// element that does not lie within the record.
bool parseRecord(std::string_view bytes, const BinaryLogHeader& header, std::span<RecordElement> storage,
                 BinaryLogRecord& record, const char** why);

}  // namespace orbel
