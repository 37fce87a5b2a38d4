#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "types/values/ZEMarray.h"
#include "zem/objects/definition.h"

namespace orbel {

/// The attributes of a table of variables: one assoc of "name", "declaredType" and "storageType" each.
ZEMarray attributesOf(const ZEMinstanceVarDescr* table);

/// The same from [name, declared type, storage type] triples; nothing when one has another shape.
std::optional<ZEMarray> attributesOf(const ZEMarray& triples);

/// Where a class's variables lie in its instance data: in order and without padding, the kinds int32, float,
/// double, uint32, uint16 and uint8 as bare numbers, and every other as a whole ZEMtype.
class InstanceLayout {
 public:
  InstanceLayout() = default;

  /// With `wholeValues` every variable is a ZEMtype whatever its storage type says, as in the default
  /// instance data. Variables that would lie beyond `instanceSize` are never touched.
  InstanceLayout(const ZEMarray& attributes, uint32_t instanceSize, bool wholeValues);

  const ZEMarray& attributes() const { return attributes_; }

  /// Whether `other` has the same names and storage types, in the same order.
  bool agreesWith(const ZEMarray& other) const;

  /// Gives each cell of the default instance data the empty value of its declared type.
  void initialize(std::span<ZEMtype> cells) const;

  ZEMtype exportData(const void* data, bool byName) const;

  /// `variables` is an array or an assoc.
  void importData(void* data, const ZEMtype& variables) const;

 private:
  struct Field {
    ZEMstring name;
    uint32_t declaredKind;
    uint32_t storageKind;
    uint32_t offset;
  };

  ZEMarray attributes_;
  std::vector<Field> fields_;
};

}  // namespace orbel
