#pragma once

// The byte form in which values cross process boundaries and reach files; see docs/formats.md. Each
// version is a codec. Encoders return 0, or -1 with the list as it was. Decoders take any bytes, give
// null for those that are not a value, and advance the position past one that is.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "types/encoding/ZEMencodeList.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMoid.h"
#include "types/values/ZEMtype.h"

inline constexpr uint32_t kPlainEncoding = 1;
inline constexpr uint32_t kCompressedEncoding = 2;

/// Asks ZEMdecodeValue to read the version word first.
inline constexpr uint32_t kReadVersionWord = 0;

/// Deepest nesting of containers, OIDs and messages that is encoded or decoded. The decoder reads a
/// peer's bytes before any key is proved, and recurses once per level.
inline constexpr int kMaxNesting = 1000;

struct ZEMcodec {
  using Encoder = int32_t (*)(ZEMencodeList& list, const ZEMtype& value);
  using Decoder = std::unique_ptr<ZEMtype> (*)(uint32_t version, const ZEMstring& source, uint64_t& position);
  static constexpr uint32_t kTags = ZEM_UINT8 + 1;

  ZEMcodec* next;
  uint32_t version;
  std::array<Encoder, kTags> encoders;  ///< By type tag; null where the version has none.
  std::array<Decoder, kTags> decoders;  ///< By leading byte.
};

/// The codec hides an earlier one of its version and must outlive all encoding. Register it before
/// other threads encode.
void ZEMregisterEncoding(ZEMcodec& codec);

/// Registers versions 1 and 2. Must precede all encoding and decoding; further calls do nothing.
void ZEMregisterEncodings();

/// Stores the versions, latest registered first, from index 0 on, and returns their number.
uint32_t ZEMlistEncodingVersions(ZEMarray& versions);

[[nodiscard]] int32_t ZEMencodeValue(const ZEMtype& value, ZEMencodeList& list);
std::unique_ptr<ZEMtype> ZEMdecodeValue(const ZEMstring& source, uint64_t& position, uint32_t version);

/// Replaces ZEMdecodeOID as the reader of OIDs. Call it before other threads decode.
using ZEMoidDecoder = std::optional<ZEMoid> (*)(uint32_t version, const ZEMstring& source,
                                                uint64_t& position);
void ZEMsetOIDDecoder(ZEMoidDecoder decoder);

namespace orbel {

/// The version word and the value, as they are stored or sent.
std::optional<ZEMstring> encodeToString(const ZEMtype& value, uint32_t version);
/// The same bytes, with room for `room` more, for a caller that transforms them where they are.
std::optional<std::string> encodeToBytes(const ZEMtype& value, uint32_t version, size_t room);

/// Reads what encodeToString wrote. Bytes behind the value are ignored.
std::unique_ptr<ZEMtype> decodeFromString(const ZEMstring& bytes);
/// The same, telling in `outOfMemory` whether it failed because memory ran out.
std::unique_ptr<ZEMtype> decodeFromString(const ZEMstring& bytes, bool& outOfMemory);

}  // namespace orbel
