#include "tools/recview/binary_log.h"

#include <cstring>

#include "utils/base/byte_cursor.h"

namespace orbel {
namespace {

template <typename T>
T readStructure(ByteCursor& in) {
  T value{};
  const std::string_view bytes = in.bytes(sizeof value);
  if (in.ok()) std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

std::string_view untilZero(std::string_view region) { return region.substr(0, region.find('\0')); }

}  // namespace

std::optional<BinaryLogHeader> readRecordHeader(std::string_view bytes, const char** why) {
  ByteCursor in(bytes, std::endian::native);
  const auto header = readStructure<BinaryLogHeader>(in);
  if (!in.ok()) {
    *why = "short header";
  } else if (std::memcmp(header.magic, kBinaryLogMagic, sizeof header.magic) != 0) {
    *why = "no magic";
  } else if (header.nameOffset < sizeof header || header.nameOffset > header.nameEnd ||
             header.nameEnd > header.firstElement || header.firstElement > header.totalLength) {
    *why = "offsets out of order";
  } else if (header.totalLength > kMaxBinaryRecordSize) {
    *why = "too long";
  } else if (header.elementCount > LogMessageRecord::kMaxElements) {
    *why = "too many elements";
  } else {
    return header;
  }
  return std::nullopt;
}

bool parseRecord(std::string_view bytes, const BinaryLogHeader& header, std::span<RecordElement> storage,
                 BinaryLogRecord& record, const char** why) {
  bytes = bytes.substr(0, header.totalLength);
  record.header = header;
  record.fileName = untilZero(bytes.substr(header.nameOffset, header.nameEnd - header.nameOffset));
  record.format = header.flags & kLogKeepFormat
                      ? untilZero(bytes.substr(header.nameEnd, header.firstElement - header.nameEnd))
                      : std::string_view();

  if (header.elementCount > storage.size()) {
    *why = "too many elements";
    return false;
  }
  ByteCursor in(bytes, std::endian::native);
  in.seek(header.firstElement);
  for (RecordElement& element : storage.first(header.elementCount)) {
    const size_t start = in.position();
    element.header = readStructure<BinaryElementHeader>(in);
    if (in.ok() && element.header.headerSize < sizeof element.header) {
      *why = "short element header";
      return false;
    }
    element.data = in.seek(start + element.header.headerSize).bytes(element.header.dataSize);
    if (!in.ok()) {
      *why = "element beyond the record";
      return false;
    }
  }
  record.elements = storage.first(header.elementCount);
  return true;
}

}  // namespace orbel
