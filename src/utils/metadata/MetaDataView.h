#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "utils/metadata/fields.h"

/// Receives every field of a record, and then a call with no field and no known entry for its end.
///
/// The field's `offset` is where its value lies in this record, absent groups allowed for, and the value
/// lies within the record. `record` is null for a known field that this record or the whole file lacks.
using MetaDataPrinter = int (*)(const UniversalMetaData_FieldDescription* field,
                                const UniversalMetaData_FieldDescription* known, const void* record,
                                uint32_t recordNumber, void* context);

/// In the `fieldGroup` of a known field: pass it to the printer even where it is absent.
inline constexpr uint8_t kReportAbsentField = 0x80;

namespace orbel {

/// The bytes of a metadata file, checked so that no walk over them can go astray.
class MetaDataView {
 public:
  /// An empty magic accepts any. None after a message, in which `name` stands for the file.
  static std::optional<MetaDataView> of(std::string_view bytes, std::string_view name,
                                        std::string_view magic);

  const MetaDataHeader& header() const { return header_; }
  std::span<const FieldDescription> fields() const { return fields_; }
  uint64_t firstRecordOffset() const {
    return header_.headerLength + uint64_t{header_.descriptionLength} * header_.totalFields;
  }
  const char* firstRecord() const { return bytes_.data() + firstRecordOffset(); }

  /// Each field is paired with the first known field of its name, in either case.
  void walk(std::span<const FieldDescription> knownFields, MetaDataPrinter printer, void* context) const;

 private:
  explicit MetaDataView(std::string_view bytes) : bytes_(bytes) {}

  bool readHeader(std::string_view name, std::string_view magic);
  bool readDescriptions(std::string_view name);
  bool checkRecords(std::string_view name) const;

  /// Calls `visit(index, field, present)` for each field of the record at the start of `rest`, and steps
  /// past the record. False if the record or one of its values is out of bounds.
  template <typename Visit>
  bool visitRecord(std::string_view& rest, Visit visit) const;

  std::string_view bytes_;
  MetaDataHeader header_{};
  std::vector<FieldDescription> fields_;
};

}  // namespace orbel
