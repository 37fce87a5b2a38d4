#include "types/encoding/ZEMencode.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <new>

#include "types/encoding/ZEMcompress.h"
#include "types/encoding/encodeVer1.h"

namespace {

/// The tags that no codec knows.
constexpr orbel::TagSet kUnencodedTags(ZEM_ANY, 15, 16);

constexpr ZEMcodec uniformCodec(uint32_t version, ZEMcodec::Encoder encoder, ZEMcodec::Decoder decoder) {
  ZEMcodec codec{nullptr, version, {}, {}};
  for (uint32_t tag = 0; tag < ZEMcodec::kTags; ++tag) {
    if (kUnencodedTags.contains(tag)) continue;
    codec.encoders[tag] = encoder;
    codec.decoders[tag] = decoder;
  }
  return codec;
}

constexpr ZEMcodec makePlainCodec() {
  ZEMcodec codec = uniformCodec(kPlainEncoding, encodeVersion1, decodeVersion1);
  codec.encoders[ZEM_ARRAY] = encodeVersion1Array;
  codec.decoders[ZEM_ARRAY] = decodeVersion1Array;
  codec.encoders[ZEM_ASSOC] = encodeVersion1Assoc;
  codec.decoders[ZEM_ASSOC] = decodeVersion1Assoc;
  codec.encoders[ZEM_SET] = encodeVersion1Set;
  codec.decoders[ZEM_SET] = decodeVersion1Set;
  return codec;
}

constinit ZEMcodec plainCodec = makePlainCodec();
constinit ZEMcodec compressedCodec = uniformCodec(kCompressedEncoding, encodeVersion2, decodeVersion2);

/// Newest first. The list is so short that walking it beats any cache.
constinit std::atomic<ZEMcodec*> codecs = nullptr;

/// Null also when the tag lies beyond the codec's tables.
const ZEMcodec* findCodec(uint32_t version, uint32_t tag) {
  if (version == kReadVersionWord || tag >= ZEMcodec::kTags) return nullptr;
  const ZEMcodec* codec = codecs.load(std::memory_order_acquire);
  while (codec != nullptr && codec->version != version) codec = codec->next;
  return codec;
}

}  // namespace

void ZEMregisterEncoding(ZEMcodec& codec) {
  codec.next = codecs.load(std::memory_order_relaxed);
  codecs.store(&codec, std::memory_order_release);
}

void ZEMregisterEncodings() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    ZEMregisterEncoding(plainCodec);
    ZEMregisterEncoding(compressedCodec);
  });
}

uint32_t ZEMlistEncodingVersions(ZEMarray& versions) {
  uint32_t count = 0;
  for (const ZEMcodec* codec = codecs.load(std::memory_order_acquire); codec != nullptr;
       codec = codec->next) {
    versions[count++].replace(codec->version);
  }
  return count;
}

int32_t ZEMencodeValue(const ZEMtype& value, ZEMencodeList& list) {
  const ZEMcodec* const codec = findCodec(list.version, value.type);
  if (codec != nullptr && codec->encoders[value.type] != nullptr)
    return codec->encoders[value.type](list, value);
  std::cerr << "Can't locate encode function for version=" << list.version << ", type=" << value.type << '\n';
  return -1;
}

namespace {

std::unique_ptr<ZEMtype> decodeAt(const ZEMstring& source, uint64_t& position, uint32_t version) {
  orbel::ByteCursor in(source.view());
  in.seek(position);
  if (version == kReadVersionWord) version = in.u32();
  const uint64_t tagPosition = in.position();
  const uint8_t tag = in.u8();
  if (!in.ok()) return nullptr;
  position = tagPosition;
  const ZEMcodec* const codec = findCodec(version, tag);
  if (codec != nullptr && codec->decoders[tag] != nullptr)
    return codec->decoders[tag](version, source, position);
  std::cerr << "Can't locate decode function for version=" << version << ", type=" << static_cast<char>(tag)
            << " offset=" << position << '\n';
  return nullptr;
}

}  // namespace

// The bytes may come from anyone, and what they hold, rather than the program, decides how much is
// allocated. So running out of memory here is one more way for them to be no value.
std::unique_ptr<ZEMtype> ZEMdecodeValue(const ZEMstring& source, uint64_t& position, uint32_t version) {
  try {
    return decodeAt(source, position, version);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::optional<ZEMstring> orbel::encodeToString(const ZEMtype& value, uint32_t version) {
  ZEMencodeList list(version);
  if (ZEMencodeValue(value, list) != 0) return std::nullopt;
  return ZEMflattenEncoding(list, true);
}

std::optional<std::string> orbel::encodeToBytes(const ZEMtype& value, uint32_t version, size_t room) {
  ZEMencodeList list(version);
  if (ZEMencodeValue(value, list) != 0) return std::nullopt;
  return ZEMflattenEncodingBytes(list, true, room);
}

std::unique_ptr<ZEMtype> orbel::decodeFromString(const ZEMstring& bytes) {
  bool outOfMemory = false;
  return decodeFromString(bytes, outOfMemory);
}

std::unique_ptr<ZEMtype> orbel::decodeFromString(const ZEMstring& bytes, bool& outOfMemory) {
  outOfMemory = false;
  uint64_t position = 0;
  try {
    return decodeAt(bytes, position, kReadVersionWord);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    return nullptr;
  }
}
