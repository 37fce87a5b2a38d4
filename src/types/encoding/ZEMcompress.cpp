#include "types/encoding/ZEMcompress.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <string>
#include <utility>

#include "types/encoding/ZEMencode.h"
#include "utils/logging/log.h"

namespace {

/// No deflate stream expands further, so a larger stated length is a lie.
constexpr uint64_t kMaxExpansion = 1032;

constexpr size_t kZlibHeaderSize = 2;
constexpr size_t kZlibTrailerSize = 4;

constexpr std::string_view kGzipMagic = "\x1F\x8B";
constexpr uint8_t kGzipMaximumCompression = 2;
constexpr uint8_t kGzipUnix = 3;
constexpr size_t kGzipTimeAndSystemSize = 6;
constexpr size_t kGzipTrailerSize = 8;
enum GzipFlag : uint8_t { kHeaderCrc = 0x02, kExtraField = 0x04, kName = 0x08, kComment = 0x10 };

const Bytef* zlibBytes(std::string_view bytes) { return reinterpret_cast<const Bytef*>(bytes.data()); }
Bytef* zlibBuffer(char* buffer) { return reinterpret_cast<Bytef*>(buffer); }

uint32_t checksum(std::string_view bytes) {
  return static_cast<uint32_t>(crc32_z(0, zlibBytes(bytes), bytes.size()));
}

bool isPlausible(uint64_t statedLength, std::string_view compressed) {
  return statedLength <= kMaxExpansion * compressed.size();
}

/// Appends a zlib stream and returns zlib's status.
int appendCompressed(std::string& out, std::string_view bytes) {
  const size_t start = out.size();
  uLongf length = compressBound(bytes.size());
  out.resize(start + length);
  const int status =
      compress2(zlibBuffer(&out[start]), &length, zlibBytes(bytes), bytes.size(), Z_BEST_COMPRESSION);
  out.resize(start + length);
  return status;
}

/// How much output the inflater gets first. It grows by doubling, and never past the stated length.
constexpr size_t kFirstOutputSize = 64 * 1024;

/// Inflates a stream into at most `limit` bytes. The output grows only as the inflater fills it, so a
/// length that the stream does not bear out costs no more memory than the stream really holds. zlib's
/// status, with Z_BUF_ERROR for a stream that ends early or wants more than the limit.
int inflateGrowing(z_stream& stream, uint64_t limit, std::string& out) {
  // One byte of room beyond the limit shows a stream that goes on past it.
  const uint64_t room = limit + 1;
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.avail_out == 0) {
      const size_t produced = out.size();
      if (produced == room) return Z_BUF_ERROR;
      out.resize(static_cast<size_t>(std::min<uint64_t>(room, std::max(kFirstOutputSize, 2 * produced))));
      stream.next_out = zlibBuffer(out.data() + produced);
      stream.avail_out = static_cast<uInt>(out.size() - produced);
    }
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) return Z_BUF_ERROR;
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  out.resize(stream.total_out);
  if (out.size() == room) return Z_BUF_ERROR;
  return status == Z_STREAM_END ? Z_OK : status;
}

/// Inflates a zlib stream (`windowBits` as for inflateInit2) into at most `limit` bytes, or gives
/// zlib's failure.
int inflateInto(std::string_view deflated, int windowBits, uint64_t limit, std::string& out) {
  z_stream stream{};
  stream.next_in = zlibBytes(deflated);
  stream.avail_in = static_cast<uInt>(deflated.size());
  if (const int status = inflateInit2(&stream, windowBits); status != Z_OK) return status;
  const int status = inflateGrowing(stream, limit, out);
  inflateEnd(&stream);
  return status;
}

/// A block must give exactly the bytes that it states.
std::optional<ZEMstring> uncompressBlock(std::string_view block) {
  orbel::ByteCursor in(block);
  const uint64_t length = in.u32();
  const auto kind = static_cast<ZEMstringKind>(in.u32() & kStringKindMask);
  if (!in.ok() || !isPlausible(length, in.rest()) || !std::in_range<uInt>(in.remaining()))
    return std::nullopt;
  std::string bytes;
  if (inflateInto(in.rest(), MAX_WBITS, length, bytes) != Z_OK || bytes.size() != length) return std::nullopt;
  return ZEMstring(new ZEMstringStorage(std::move(bytes), kind));
}

void skipTerminatedText(orbel::ByteCursor& in) {
  while (in.u8() != 0) {
  }
}

/// Passes over the header's fields behind the compression method.
void skipGzipFields(orbel::ByteCursor& in) {
  const uint8_t flags = in.u8();
  in.skip(kGzipTimeAndSystemSize);
  if (flags & kExtraField) in.skip(in.u16());
  if (flags & kName) skipTerminatedText(in);
  if (flags & kComment) skipTerminatedText(in);
  if (flags & kHeaderCrc) in.u16();
}

/// Inflates raw deflate data into at most `limit` bytes and returns zlib's status.
int inflateRaw(std::string_view deflated, uint64_t limit, std::string& out) {
  const int status = inflateInto(deflated, -MAX_WBITS, limit, out);
  if (status != Z_OK) ORBEL_LOG(ioErr, kLogError, "inflate err=", status);
  return status;
}

std::nullopt_t refuseMember(const char* reason) {
  ORBEL_LOG(ioErr, kLogError, reason);
  return std::nullopt;
}

}  // namespace

int32_t encodeVersion2(ZEMencodeList& list, const ZEMtype& value) {
  const std::optional<ZEMstring> plain = orbel::encodeToString(value, kPlainEncoding);
  const std::optional<ZEMstring> block = plain ? ZEMcompressString(*plain) : std::nullopt;
  if (!block || !std::in_range<uint32_t>(block->length())) return -1;
  list.appendNumbers(static_cast<uint8_t>(value.type), static_cast<uint32_t>(block->length()));
  list.appendShared(*block);
  return 0;
}

std::unique_ptr<ZEMtype> decodeVersion2(uint32_t /*version*/, const ZEMstring& source, uint64_t& position) {
  orbel::ByteCursor in(source.view());
  in.seek(position).u8();
  const std::string_view block = in.bytes(in.u32());
  if (!in.ok()) return nullptr;
  position = in.position();
  const std::optional<ZEMstring> plain = uncompressBlock(block);
  // No writer compresses twice, and a block that holds itself would never end.
  if (!plain || orbel::ByteCursor(plain->view()).u32() == kCompressedEncoding) return nullptr;
  return orbel::decodeFromString(*plain);
}

std::optional<ZEMstring> ZEMcompressString(const ZEMstring& string) {
  if (!std::in_range<uint32_t>(string.length())) return std::nullopt;
  std::string block;
  orbel::appendNumber(block, static_cast<uint32_t>(string.length()));
  orbel::appendNumber(block, static_cast<uint32_t>(string.kind()));
  if (appendCompressed(block, string.view()) != Z_OK) return std::nullopt;
  return ZEMstring(std::move(block), ZEMstringKind::Binary);
}

// Both of these allocate what the bytes ask for, so running out of memory is one more way to fail.
std::optional<ZEMstring> ZEMuncompressString(const ZEMstring& block) {
  try {
    return uncompressBlock(block.view());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<ZEMstring> ZEMgzipString(const ZEMstring& string) {
  std::string member(kGzipMagic);
  member += {Z_DEFLATED, 0};
  orbel::appendNumber(member, static_cast<uint32_t>(std::time(nullptr)), std::endian::little);
  const size_t stream = member.size();
  if (const int status = appendCompressed(member, string.view()); status != Z_OK) {
    ORBEL_LOG(ioErr, kLogError, "compress2 failed, rc=", status);
    return std::nullopt;
  }
  // The end of gzip's header and its trailer take the places of zlib's.
  member.replace(stream, kZlibHeaderSize, {kGzipMaximumCompression, kGzipUnix});
  member.resize(member.size() - kZlibTrailerSize);
  orbel::appendNumber(member, checksum(string.view()), std::endian::little);
  orbel::appendNumber(member, static_cast<uint32_t>(string.length()), std::endian::little);
  return ZEMstring(std::move(member), ZEMstringKind::Binary);
}

namespace {

std::optional<ZEMstring> gunzip(const ZEMstring& member) {
  orbel::ByteCursor in(member.view(), std::endian::little);
  if (in.bytes(kGzipMagic.size()) != kGzipMagic) return refuseMember("ZEMgunzipString:  not gzip hdr");
  if (in.u8() != Z_DEFLATED) return refuseMember("not deflate compression");
  skipGzipFields(in);
  if (in.remaining() < kGzipTrailerSize) return std::nullopt;
  const std::string_view deflated = in.bytes(in.remaining() - kGzipTrailerSize);
  const uint32_t statedChecksum = in.u32();
  const uint32_t length = in.u32();
  if (!std::in_range<int32_t>(length)) return refuseMember("avail_out not destLen");
  if (!std::in_range<uInt>(deflated.size())) return refuseMember("avail_in not sourceLen");
  if (!isPlausible(length, deflated)) return std::nullopt;

  std::string bytes;
  int status = inflateRaw(deflated, length, bytes);
  if (status == Z_OK && checksum(bytes) != statedChecksum) status = Z_DATA_ERROR;
  if (status == Z_OK) return ZEMstring(new ZEMstringStorage(std::move(bytes), ZEMstringKind::None));
  ORBEL_LOG(ioErr, kLogError, "gzipUncompress failed rc=", status, " destLen=", length);
  return std::nullopt;
}

}  // namespace

std::optional<ZEMstring> ZEMgunzipString(const ZEMstring& member) {
  try {
    return gunzip(member);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}
