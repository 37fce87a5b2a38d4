#include "types/encoding/encodeVer1.h"

#include <iostream>
#include <utility>

#include "types/encoding/NestingLevel.h"
#include "types/encoding/wire_numbers.h"
#include "types/values/ZEMset.h"
#include "utils/base/compiler_hints.h"

namespace {

// Each writer returns false when the value has no form, and may have written part of it by then.
bool writeValue(ZEMencodeList& list, const ZEMtype& value);

template <class... Numbers>
bool writeTagged(ZEMencodeList& list, uint32_t tag, Numbers... numbers) {
  list.appendNumbers(static_cast<uint8_t>(tag), numbers...);
  return true;
}

bool fitsWord(uint64_t number) { return std::in_range<uint32_t>(number); }

bool writeHead(ZEMencodeList& list, ZEMtypeTag tag, size_t count) {
  return fitsWord(count) && writeTagged(list, tag, static_cast<uint32_t>(count));
}

ORBEL_NOINLINE bool writeNumberText(ZEMencodeList& list, const ZEMtype& number) {
  const std::optional<std::string> text = orbel::wireNumberText(number);
  if (!text) return false;
  writeTagged(list, number.type);
  list.append(*text);
  list.appendNumbers(orbel::kWireNumberEnd);
  return true;
}

bool writeString(ZEMencodeList& list, const ZEMstring& string) {
  if (!fitsWord(string.length())) return false;
  writeTagged(list, ZEM_STRING, static_cast<uint8_t>(string.kind()), static_cast<uint32_t>(string.length()));
  list.appendShared(string);
  return true;
}

bool writeArray(ZEMencodeList& list, const ZEMarray& array) {
  const orbel::NestingLevel level;
  if (level.tooDeep() || !writeHead(list, ZEM_ARRAY, array.size())) return false;
  for (const auto& [index, element] : array) {
    if (!fitsWord(index)) return false;
    list.appendNumbers(static_cast<uint32_t>(index));
    if (!writeValue(list, element)) return false;
  }
  return true;
}

bool writeAssoc(ZEMencodeList& list, const ZEMassoc& assoc) {
  const orbel::NestingLevel level;
  if (level.tooDeep() || !writeHead(list, ZEM_ASSOC, assoc.size())) return false;
  for (const ZEMassocEntry& entry : assoc) {
    if (!writeString(list, entry.key) || !writeValue(list, entry.value)) return false;
  }
  return true;
}

bool writeSet(ZEMencodeList& list, const ZEMset& set) {
  const orbel::NestingLevel level;
  if (level.tooDeep() || !writeHead(list, ZEM_SET, set.size())) return false;
  for (const ZEMtype& member : set) {
    if (!writeValue(list, member)) return false;
  }
  return true;
}

/// In the process's own stored data, the list of a peer's OID that was never settled goes inside an
/// array of one element, so that reading it back tells it from the lists that the process wrote itself.
bool writeOID(ZEMencodeList& list, const ZEMoidWords& words, const ZEMassoc& attributes,
              ZEMoidStorage::Written written = ZEMoidStorage::Written::AsItIs) {
  const orbel::NestingLevel level;
  if (level.tooDeep()) return false;
  writeTagged(list, ZEM_OID);
  for (const uint32_t word : words) list.appendNumbers(word);
  if (written == ZEMoidStorage::Written::AsPeers)
    return ZEMencodeValue(ZEMarray::of({attributes}), list) == 0;
  return ZEMencodeValue(attributes, list) == 0;
}

ORBEL_NOINLINE bool writeMessage(ZEMencodeList& list, const ZEMnlmStorage& message) {
  if (!message.key) return writeArray(list, ZEMarray());
  const orbel::NestingLevel level;
  ZEMarray key;
  message.keyAsArray(key);
  return writeTagged(list, ZEM_NLM) &&
         writeArray(list, ZEMarray::of({key, message.arguments, message.secondArray, message.word}));
}

ORBEL_COLD bool refuse(uint32_t tag) {
  std::cerr << "encodeVersion1() can't handle encode of type=" << tag << " typeName=\"" << ZEMtypeName(tag)
            << "\"...\n";
  return false;
}

bool writeValue(ZEMencodeList& list, const ZEMtype& value) {
  const ZEMtype::Payload& payload = value.value;
  switch (value.type) {
    case ZEM_NIL:
    case ZEM_POINTER:
      return writeTagged(list, value.type);
    case ZEM_INT32:
    case ZEM_UINT32:
    case ZEM_UINT16:
    case ZEM_UINT8:
      return writeTagged(list, value.type, payload.ui);
    case ZEM_INT64:
      return std::in_range<int32_t>(payload.ui64) ? writeTagged(list, ZEM_INT32, payload.ui)
                                                  : writeTagged(list, ZEM_INT64, payload.ui64);
    case ZEM_UINT64:
      return fitsWord(payload.ui64) ? writeTagged(list, ZEM_UINT32, payload.ui)
                                    : writeTagged(list, ZEM_UINT64, payload.ui64);
    case ZEM_FLOAT:
    case ZEM_DOUBLE:
    case ZEM_FIXED:
      return writeNumberText(list, value);
    case ZEM_STRING:
      return writeString(list, value.asString());
    case ZEM_ARRAY:
      return writeArray(list, value.asArray());
    case ZEM_ASSOC:
      return writeAssoc(list, value.asAssoc());
    case ZEM_SET:
      return writeSet(list, value.asSet());
    case ZEM_OID: {
      const ZEMoidStorage& oid = *value.asOID();
      const ZEMoidStorage::Written written = oid.writeOut();
      return writeOID(list, oid.words(), oid.attributes(), written);
    }
    case ZEM_NLM:
      return writeMessage(list, *value.asNLM());
    default:
      return refuse(value.type);
  }
}

}  // namespace

int32_t encodeVersion1(ZEMencodeList& list, const ZEMtype& value) {
  const ZEMencodeList::Mark start = list.mark();
  if (writeValue(list, value)) return 0;
  list.cutBackTo(start);
  return -1;
}

int32_t encodeVersion1Array(ZEMencodeList& list, const ZEMtype& value) {
  return value.isArray() ? encodeVersion1(list, value) : -1;
}

int32_t encodeVersion1Assoc(ZEMencodeList& list, const ZEMtype& value) {
  return value.isAssoc() ? encodeVersion1(list, value) : -1;
}

int32_t encodeVersion1Set(ZEMencodeList& list, const ZEMtype& value) {
  return value.isSet() ? encodeVersion1(list, value) : -1;
}

std::optional<ZEMstring> encodeOIDForm(const ZEMoidWords& words, const ZEMassoc& attributes,
                                       uint32_t version) {
  ZEMencodeList list(version);
  return writeOID(list, words, attributes) ? ZEMflattenEncoding(list, false) : std::nullopt;
}

std::optional<ZEMstring> encodeNLM(const ZEMnlmStorage& message) {
  ZEMencodeList list(kPlainEncoding);
  return writeMessage(list, message) ? ZEMflattenEncoding(list, false) : std::nullopt;
}
