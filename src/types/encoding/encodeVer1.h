#pragma once

// Version 1 of the value encoding, the plain byte form. A decoder that fails leaves the position
// where it was.

#include <cstdint>
#include <memory>
#include <optional>

#include "types/encoding/ZEMencode.h"
#include "types/values/ZEMnlm.h"

[[nodiscard]] int32_t encodeVersion1(ZEMencodeList& list, const ZEMtype& value);
[[nodiscard]] int32_t encodeVersion1Array(ZEMencodeList& list, const ZEMtype& value);
[[nodiscard]] int32_t encodeVersion1Assoc(ZEMencodeList& list, const ZEMtype& value);
[[nodiscard]] int32_t encodeVersion1Set(ZEMencodeList& list, const ZEMtype& value);

std::unique_ptr<ZEMtype> decodeVersion1(uint32_t version, const ZEMstring& source, uint64_t& position);
std::unique_ptr<ZEMtype> decodeVersion1Array(uint32_t version, const ZEMstring& source, uint64_t& position);
std::unique_ptr<ZEMtype> decodeVersion1Assoc(uint32_t version, const ZEMstring& source, uint64_t& position);
std::unique_ptr<ZEMtype> decodeVersion1Set(uint32_t version, const ZEMstring& source, uint64_t& position);

/// The whole form of an OID or a message, tag byte included. A message without a key is written as
/// an empty array.
std::optional<ZEMstring> encodeOIDForm(const ZEMoidWords& words, const ZEMassoc& attributes,
                                       uint32_t version);
std::optional<ZEMstring> encodeNLM(const ZEMnlmStorage& message);

/// These two fail in two ways. Bytes that are no such form leave the position alone. A complete form
/// that holds some other value in place of its assoc or array is passed over, and reads as nil.
/// With `peers` given, an OID may also hold its list inside an array of one element, as the process's
/// own stored data writes a peer's list that was never settled; `peers` then tells which it was.
[[nodiscard]] int32_t decodeOIDForm(uint32_t version, const ZEMstring& source, uint64_t& position,
                                    ZEMoidWords& words, std::optional<ZEMassoc>& attributes,
                                    bool* peers = nullptr);
std::optional<ZEMnlm> decodeNLM(uint32_t version, const ZEMstring& source, uint64_t& position);
