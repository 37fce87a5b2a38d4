#include "types/encoding/ZEMencodeList.h"

#include <algorithm>
#include <string>

namespace {

/// Holds a typical message without growing.
constexpr size_t kFirstCapacity = 1000;

/// Shorter strings are cheaper to copy than to share.
constexpr size_t kShortestSharedString = 256;

}  // namespace

uint64_t ZEMencodeList::totalLength() const {
  uint64_t length = size_;
  for (const ZEMencodeChunk& chunk : chunks_) length += chunk.bytes.length();
  return length;
}

void ZEMencodeList::appendShared(const ZEMstring& string) {
  if (string.length() < kShortestSharedString) return append(string.view());
  chunks_.push_back({size_, string});
}

void ZEMencodeList::cutBackTo(Mark mark) {
  size_ = mark.ownBytes;
  chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(mark.chunks), chunks_.end());
}

void ZEMencodeList::grow(size_t count) {
  capacity_ = std::max({size_ + count, 2 * capacity_, kFirstCapacity});
  auto larger = std::make_unique_for_overwrite<char[]>(capacity_);
  std::copy_n(buffer_.get(), size_, larger.get());
  buffer_ = std::move(larger);
}

std::optional<ZEMstring> ZEMflattenEncoding(const ZEMencodeList& list, bool withVersionWord) {
  std::optional<std::string> flat = ZEMflattenEncodingBytes(list, withVersionWord, 0);
  if (!flat) return std::nullopt;
  return ZEMstring(std::move(*flat), ZEMstringKind::Binary);
}

std::optional<std::string> ZEMflattenEncodingBytes(const ZEMencodeList& list, bool withVersionWord,
                                                   size_t room) {
  const uint64_t length = list.totalLength();
  if (length == 0) return std::nullopt;
  std::string flat;
  flat.reserve(sizeof list.version + length + room);
  if (withVersionWord) orbel::appendNumber(flat, list.version);
  const std::string_view own(list.buffer_.get(), list.size_);
  size_t copied = 0;
  for (const ZEMencodeChunk& chunk : list.chunks_) {
    flat.append(own.substr(copied, chunk.offset - copied)).append(chunk.bytes.view());
    copied = chunk.offset;
  }
  flat.append(own.substr(copied));
  return flat;
}

void ZEMfreeEncoding(ZEMencodeList& list) { list = ZEMencodeList(list.version); }
