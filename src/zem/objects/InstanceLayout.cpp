#include "zem/objects/InstanceLayout.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "types/values/ZEMassoc.h"

namespace orbel {
namespace {

constexpr std::string_view kName = "name";
constexpr std::string_view kDeclaredType = "declaredType";
constexpr std::string_view kStorageType = "storageType";

/// Native code reads the payload of a variable declared so without looking at its tag.
constexpr TagSet kWideNumberKinds(ZEM_INT64, ZEM_UINT64, ZEM_DOUBLE);

ZEMassoc attributeOf(const ZEMstring& name, uint32_t declaredType, uint32_t storageType) {
  ZEMassoc attribute;
  attribute[kName] = name;
  attribute[kDeclaredType] = declaredType;
  attribute[kStorageType] = storageType;
  return attribute;
}

/// Calls `visit` with the identity of the C++ type that holds a field of this storage kind.
template <typename Visitor>
auto withStoredType(uint32_t storageKind, Visitor visit) {
  switch (storageKind) {
    case ZEM_INT32:
      return visit(std::type_identity<int32_t>());
    case ZEM_FLOAT:
      return visit(std::type_identity<float>());
    case ZEM_DOUBLE:
      return visit(std::type_identity<double>());
    case ZEM_UINT32:
      return visit(std::type_identity<uint32_t>());
    case ZEM_UINT16:
      return visit(std::type_identity<uint16_t>());
    case ZEM_UINT8:
      return visit(std::type_identity<uint8_t>());
    default:
      return visit(std::type_identity<ZEMtype>());
  }
}

uint32_t widthOf(uint32_t storageKind) {
  return withStoredType(storageKind, []<typename T>(std::type_identity<T>) -> uint32_t { return sizeof(T); });
}

/// An aligned stand-in for a value in instance data, where nothing is padded. It owns nothing.
union BorrowedCell {
  explicit BorrowedCell(const char* place) : value() {
    std::memcpy(static_cast<void*>(&value), place, sizeof value);
  }
  ~BorrowedCell() {}

  void writeBack(char* place) const { std::memcpy(place, static_cast<const void*>(&value), sizeof value); }

  ZEMtype value;
};

template <typename T>
ZEMtype readField(const char* place) {
  if constexpr (std::is_same_v<T, ZEMtype>) {
    const BorrowedCell cell(place);
    return cell.value;
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return ZEMstring(std::string_view(place, 1), ZEMstringKind::Binary);
  } else {
    T number;
    std::memcpy(&number, place, sizeof number);
    return number;
  }
}

/// A field that holds a number takes a plain number or nil, and ignores anything else.
bool fitsNumberField(const ZEMtype& element) { return kSelfContainedKinds.contains(element.type); }

void writeCell(char* place, const ZEMtype& element, uint32_t declaredKind) {
  BorrowedCell cell(place);
  if (!kWideNumberKinds.contains(declaredKind)) {
    cell.value = element;
  } else if (fitsNumberField(element)) {
    cell.value = element.convertedTo(declaredKind);
  }
  cell.writeBack(place);
}

template <typename T>
void writeField(char* place, const ZEMtype& element, uint32_t declaredKind) {
  if constexpr (std::is_same_v<T, ZEMtype>) {
    writeCell(place, element, declaredKind);
  } else if (fitsNumberField(element)) {
    const T number = element.toNumber<T>();
    std::memcpy(place, &number, sizeof number);
  } else if (std::is_same_v<T, uint8_t> && element.isString() && element.asString().length() == 1) {
    *place = element.asString().view().front();
  }
}

}  // namespace

ZEMarray attributesOf(const ZEMinstanceVarDescr* table) {
  ZEMarray attributes;
  for (const ZEMinstanceVarDescr* row = table; row && row->name; ++row) {
    attributes.append(attributeOf(ZEMstring(row->name), row->declaredType, row->storageType));
  }
  return attributes;
}

std::optional<ZEMarray> attributesOf(const ZEMarray& triples) {
  ZEMarray attributes;
  for (ARRAY_SUBSCRIPT_t i = 0; const ZEMtype* triple = triples->find(i); ++i) {
    if (!triple->isArray()) return std::nullopt;
    const ZEMarray& row = triple->asArray();
    if (!row[0].isString() || !row[1].isInteger() || !row[2].isInteger()) return std::nullopt;
    attributes.append(
        attributeOf(row[0].asString(), row[1].toNumber<uint32_t>(), row[2].toNumber<uint32_t>()));
  }
  return attributes;
}

InstanceLayout::InstanceLayout(const ZEMarray& attributes, uint32_t instanceSize, bool wholeValues)
    : attributes_(attributes) {
  uint32_t offset = 0;
  for (const auto& [index, value] : attributes) {
    const ZEMassoc& attribute = value.asAssoc();
    // A declared type may carry flags above its tag.
    const uint32_t declaredKind = attribute[kDeclaredType].toNumber<uint32_t>() % kTypeTagCount;
    const uint32_t storageKind = wholeValues ? ZEM_ANY : attribute[kStorageType].toNumber<uint32_t>();
    if (widthOf(storageKind) > instanceSize - offset) break;
    fields_.push_back({attribute[kName].asString(), declaredKind, storageKind, offset});
    offset += widthOf(storageKind);
  }
}

bool InstanceLayout::agreesWith(const ZEMarray& other) const {
  if (other.size() != attributes_.size()) return false;
  for (const auto& [index, value] : attributes_) {
    const ZEMassoc& ours = value.asAssoc();
    const ZEMassoc& theirs = other[index].asAssoc();
    if (ours[kName].asString() != theirs[kName].asString()) return false;
    if (ours[kStorageType].toNumber<uint32_t>() != theirs[kStorageType].toNumber<uint32_t>()) return false;
  }
  return true;
}

void InstanceLayout::initialize(std::span<ZEMtype> cells) const {
  for (size_t i = 0; i < std::min(fields_.size(), cells.size()); ++i) {
    const uint32_t kind = fields_[i].declaredKind;
    if (kDataKinds.contains(kind)) cells[i].initializeAsType(static_cast<int32_t>(kind));
  }
}

ZEMtype InstanceLayout::exportData(const void* data, bool byName) const {
  ZEMtype variables = ZEMtype::ofType(byName ? ZEM_ASSOC : ZEM_ARRAY);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Field& field = fields_[i];
    const char* place = static_cast<const char*>(data) + field.offset;
    ZEMtype& element = byName ? variables.asAssoc()[field.name] : variables.asArray()[i];
    element = withStoredType(field.storageKind,
                             [&]<typename T>(std::type_identity<T>) { return readField<T>(place); });
  }
  return variables;
}

void InstanceLayout::importData(void* data, const ZEMtype& variables) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Field& field = fields_[i];
    char* place = static_cast<char*>(data) + field.offset;
    const ZEMtype& element = variables.isAssoc() ? variables.asAssoc()[field.name] : variables.asArray()[i];
    withStoredType(field.storageKind, [&]<typename T>(std::type_identity<T>) {
      writeField<T>(place, element, field.declaredKind);
    });
  }
}

}  // namespace orbel
