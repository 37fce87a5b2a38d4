#include <iostream>

#include "types/encoding/NestingLevel.h"
#include "types/encoding/encodeVer1.h"
#include "types/encoding/wire_numbers.h"
#include "types/values/ZEMset.h"
#include "utils/base/compiler_hints.h"

namespace {

constinit ZEMoidDecoder oidDecoder = ZEMdecodeOID;

/// Reads values from bytes that nobody has vouched for. Nothing is allocated from a count: each element
/// takes at least one byte, so a false count soon fails the cursor.
class Reader {
 public:
  Reader(uint32_t version, const ZEMstring& source, uint64_t position)
      : version_(version), source_(source), in_(source.view()) {
    in_.seek(position);
  }

  bool ok() const { return in_.ok(); }
  uint64_t position() const { return in_.position(); }

  /// The result means nothing once ok() is false.
  ZEMtype value() {
    const uint8_t tag = in_.u8();
    switch (tag) {
      case ZEM_NIL:
      case ZEM_POINTER:
        return {};
      case ZEM_INT32:
      case ZEM_UINT32:
      case ZEM_UINT16:
      case ZEM_UINT8:
        return integer(tag, in_.u32());
      case ZEM_INT64:
      case ZEM_UINT64:
        return integer(tag, in_.u64());
      case ZEM_FLOAT:
      case ZEM_DOUBLE:
      case ZEM_FIXED:
        return numberText(tag);
      case ZEM_STRING:
        return string();
      case ZEM_ARRAY:
        return array();
      case ZEM_ASSOC:
        return assoc();
      case ZEM_SET:
        return set();
      case ZEM_OID:
        return form(oidDecoder);
      case ZEM_NLM:
        return form(decodeNLM);
      default:
        return refuse(tag);
    }
  }

 private:
  static ZEMtype integer(uint8_t tag, uint64_t payload) {
    ZEMtype number(payload);
    number.type = tag;
    return number;
  }

  ORBEL_NOINLINE ZEMtype numberText(uint8_t tag) {
    const size_t length = in_.rest().substr(0, orbel::wireNumberReach(tag)).find(orbel::kWireNumberEnd);
    if (length == std::string_view::npos) return fail();
    std::optional<ZEMtype> number = orbel::wireNumberFromText(tag, in_.bytes(length));
    in_.skip(sizeof orbel::kWireNumberEnd);
    return number ? std::move(*number) : fail();
  }

  ORBEL_NOINLINE ZEMtype string() {
    const auto kind = static_cast<ZEMstringKind>(in_.u8() & kStringKindMask);
    return ZEMstring(new ZEMstringStorage(std::string(in_.bytes(in_.u32())), kind));
  }

  ORBEL_NOINLINE ZEMtype array() {
    ZEMarray array;
    elements([&] {
      const uint32_t index = in_.u32();
      array->elementForWrite(index).replace(value());
    });
    return array;
  }

  ORBEL_NOINLINE ZEMtype assoc() {
    ZEMassoc assoc;
    elements([&] {
      const ZEMtype key = value();
      if (!key.isString()) return in_.fail();
      assoc->entryForKey(key.asString()).replace(value());
    });
    return assoc;
  }

  ORBEL_NOINLINE ZEMtype set() {
    ZEMset set;
    elements([&] { set->add(value()); });
    return set;
  }

  template <class ReadElement>
  void elements(ReadElement readElement) {
    const orbel::NestingLevel level;
    if (level.tooDeep()) in_.fail();
    for (uint32_t count = in_.u32(); count > 0 && ok(); --count) readElement();
  }

  /// An OID or a message, whose decoder starts at the tag byte just read.
  template <class Decoder>
  ORBEL_NOINLINE ZEMtype form(Decoder decode) {
    const uint64_t start = position() - 1;
    uint64_t end = start;
    auto holder = decode(version_, source_, end);
    if (end == start) return fail();
    in_.seek(end);
    return holder ? ZEMtype(std::move(*holder)) : ZEMtype();
  }

  ORBEL_COLD ZEMtype refuse(uint8_t tag) {
    std::cerr << "decodeVersion1() can't handle decode of type=" << static_cast<char>(tag) << " typeName=\""
              << ZEMtypeName(tag) << "\"...\n";
    return fail();
  }

  ZEMtype fail() {
    in_.fail();
    return {};
  }

  const uint32_t version_;
  const ZEMstring& source_;
  orbel::ByteCursor in_;
};

/// A cursor behind the byte at `position`, failed unless that byte is `tag`.
orbel::ByteCursor behindTag(ZEMtypeTag tag, const ZEMstring& source, uint64_t position) {
  orbel::ByteCursor in(source.view());
  if (in.seek(position).u8() != tag) in.fail();
  return in;
}

std::unique_ptr<ZEMtype> decodeTagged(ZEMtypeTag tag, uint32_t version, const ZEMstring& source,
                                      uint64_t& position) {
  return behindTag(tag, source, position).ok() ? decodeVersion1(version, source, position) : nullptr;
}

/// The value that ends an OID or message form. `end` is set only when there is one.
std::unique_ptr<ZEMtype> decodeFormContent(const orbel::ByteCursor& in, uint32_t version,
                                           const ZEMstring& source, uint64_t& end) {
  const orbel::NestingLevel level;
  if (!in.ok() || level.tooDeep()) return nullptr;
  uint64_t position = in.position();
  auto content = ZEMdecodeValue(source, position, version);
  if (content != nullptr) end = position;
  return content;
}

std::optional<ZEMnlm> messageFromParts(const ZEMarray& parts) {
  const ZEMtype& arguments = parts[1];
  const ZEMtype& secondArray = parts[2];
  if (!parts[0].isArray() || !arguments.isArray() || !secondArray.isArray()) return std::nullopt;
  const ZEMarray& key = parts[0].asArray();
  const ZEMtype& text = key[0];
  const ZEMtype& messageId = key[1];
  const ZEMtype& domain = key[2];
  if (!text.isString() || !domain.isString()) return std::nullopt;
  return ZEMnlm(new ZEMnlmStorage(text.asString(), &arguments.asArray(), &messageId, &domain.asString(),
                                  &secondArray.asArray()));
}

}  // namespace

void ZEMsetOIDDecoder(ZEMoidDecoder decoder) { oidDecoder = decoder; }

std::unique_ptr<ZEMtype> decodeVersion1(uint32_t version, const ZEMstring& source, uint64_t& position) {
  Reader reader(version, source, position);
  ZEMtype value = reader.value();
  if (!reader.ok()) return nullptr;
  position = reader.position();
  return std::make_unique<ZEMtype>(std::move(value));
}

std::unique_ptr<ZEMtype> decodeVersion1Array(uint32_t version, const ZEMstring& source, uint64_t& position) {
  return decodeTagged(ZEM_ARRAY, version, source, position);
}

std::unique_ptr<ZEMtype> decodeVersion1Assoc(uint32_t version, const ZEMstring& source, uint64_t& position) {
  return decodeTagged(ZEM_ASSOC, version, source, position);
}

std::unique_ptr<ZEMtype> decodeVersion1Set(uint32_t version, const ZEMstring& source, uint64_t& position) {
  return decodeTagged(ZEM_SET, version, source, position);
}

int32_t decodeOIDForm(uint32_t version, const ZEMstring& source, uint64_t& position, ZEMoidWords& words,
                      std::optional<ZEMassoc>& attributes, bool* peers) {
  attributes.reset();
  orbel::ByteCursor in = behindTag(ZEM_OID, source, position);
  for (uint32_t& word : words) word = in.u32();
  const auto content = decodeFormContent(in, version, source, position);
  if (content == nullptr) return -1;
  if (peers != nullptr) *peers = false;
  if (content->isAssoc()) {
    attributes = content->asAssoc();
    return 0;
  }
  if (peers == nullptr || !content->isArray() || content->asArray().size() != 1 ||
      !content->asArray()[0].isAssoc())
    return -1;
  *peers = true;
  attributes = content->asArray()[0].asAssoc();
  return 0;
}

std::optional<ZEMnlm> decodeNLM(uint32_t /*version*/, const ZEMstring& source, uint64_t& position) {
  uint64_t end = position;
  const auto content = decodeFormContent(behindTag(ZEM_NLM, source, position), kPlainEncoding, source, end);
  std::optional<ZEMnlm> message;
  if (content != nullptr && content->isArray()) {
    message = messageFromParts(content->asArray());
    if (!message) return std::nullopt;
  }
  position = end;
  return message;
}
