#pragma once

// String compression, and version 2 of the value encoding, which is version 1 compressed. Nothing
// here allocates more than its input really expands to, whatever length it states, and running out of
// memory while reading gives none.

#include <cstdint>
#include <memory>
#include <optional>

#include "types/encoding/ZEMencodeList.h"

[[nodiscard]] int32_t encodeVersion2(ZEMencodeList& list, const ZEMtype& value);

/// Passes over a complete form even when its content is damaged.
std::unique_ptr<ZEMtype> decodeVersion2(uint32_t version, const ZEMstring& source, uint64_t& position);

/// A block of the string's length, its kind and a zlib stream. Failures are not reported; a block whose
/// stream does not give exactly the stated length is one.
std::optional<ZEMstring> ZEMcompressString(const ZEMstring& string);
std::optional<ZEMstring> ZEMuncompressString(const ZEMstring& block);

/// One gzip member (RFC 1952). Failures are logged as errors of the "io" component.
std::optional<ZEMstring> ZEMgzipString(const ZEMstring& string);
std::optional<ZEMstring> ZEMgunzipString(const ZEMstring& member);
