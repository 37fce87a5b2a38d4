#include "types/operators/bad_type.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMassoc.h"
#include "types/values/ZEMnlm.h"
#include "types/values/ZEMprofileRecord.h"
#include "types/values/ZEMtype.h"

namespace {

// Listed for the tools that read it. The operators keep their temporaries on the stack, so it stays 0.
ZEM_DEFINE_COUNTER(temporariesUsed);

constexpr orbel::TagSet kIndexKinds(ZEM_INT32, ZEM_UINT32, ZEM_INT64, ZEM_UINT64);

/// 32-bit indexes are zero-extended, signed ones too.
ARRAY_SUBSCRIPT_t indexIn(const ZEMtype& index) {
  return index.type == ZEM_INT32 || index.type == ZEM_UINT32 ? index.value.ui : index.value.ui64;
}

template <class Container>
Container& badSubscript(const char* form, Container& container, const char* indexName,
                        uint32_t line = __builtin_LINE()) {
  ZEMbadType(form, ZEMtypeName(container.type), indexName, line);
  return container;
}

ZEMtype& entryForWrite(ZEMtype& value, ZEMassocKey key) {
  ZEMtype& container = value.target();
  return container.isAssoc() ? container.asAssoc()[key]
                             : badSubscript("wr[ZEMstring]", container, "ZEMstring");
}

const ZEMtype& entryForRead(const ZEMtype& container, ZEMassocKey key) {
  if (container.isAssoc()) return container.asAssoc()[key];
  if (container.isPointer()) return entryForWrite(*container.value.pointer, key);
  return badSubscript("ro[ZEMstring]", container, "ZEMstring");
}

}  // namespace

ZEMtype& ZEMtype::operator[](ARRAY_SUBSCRIPT_t index) {
  ZEMtype& container = target();
  if (container.isArray()) return container.asArray()[index];
  if (container.isAssoc()) return container.asAssoc().makeUnique().valueAtSlot(static_cast<uint32_t>(index));
  return badSubscript("wr[uint64]", container, "uint64_t");
}

const ZEMtype& ZEMtype::operator[](ARRAY_SUBSCRIPT_t index) const {
  if (isArray()) return asArray()[index];
  if (isAssoc()) return asAssoc()->valueAtSlotReadOnly(static_cast<uint32_t>(index));
  if (type == ZEM_NLM) return asNLM()->arguments->elementForRead(index);
  if (isPointer()) return (*value.pointer)[index];
  return badSubscript("ro[uint64]", *this, "uint64_t");
}

ZEMtype& ZEMtype::operator[](const ZEMstring& key) { return entryForWrite(*this, key); }
const ZEMtype& ZEMtype::operator[](const ZEMstring& key) const { return entryForRead(*this, key); }

ZEMtype& ZEMtype::operator[](const char* key) { return entryForWrite(*this, key); }
const ZEMtype& ZEMtype::operator[](const char* key) const { return entryForRead(*this, key); }

ZEMtype& ZEMtype::operator[](const ZEMtype& indexValue) {
  const ZEMtype& index = indexValue.target();
  if (kIndexKinds.contains(index.type)) return (*this)[indexIn(index)];
  if (index.isString() && target().isAssoc()) return entryForWrite(*this, index.asString());
  return badSubscript("wr[ZEMtype]", target(), ZEMtypeName(index.type));
}

const ZEMtype& ZEMtype::operator[](const ZEMtype& indexValue) const {
  if (isPointer()) return (*value.pointer)[indexValue];
  const ZEMtype& index = indexValue.target();
  if (kIndexKinds.contains(index.type)) return (*this)[indexIn(index)];
  if (index.isString()) return entryForRead(*this, index.asString());
  return badSubscript("ro[ZEMtype]", *this, ZEMtypeName(index.type));
}
