#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tabload/Column.h"
#include "utils/metadata/fields.h"

namespace orbel {

/// Places the written columns in a record, and turns rows into such records.
class RecordLayout {
 public:
  /// With `widestFirst` the fields are ordered by their longest text, and otherwise as the columns are.
  RecordLayout(std::span<const Column> columns, bool widestFirst);

  /// Any optional column, written or not, gives the records a prefix and a variable length.
  bool isVariable() const { return prefixLength_ != 0; }

  /// The padded length of all values, and that with the prefix. If the latter exceeds 16 bits, the
  /// descriptions are meaningless and no row may be encoded.
  uint64_t dataLength() const;
  uint64_t fullLength() const { return prefixLength_ + dataLength(); }

  std::span<const FieldDescription> fields() const { return fields_; }

  /// The record of a row with one cell for each column. It is valid until the next call.
  std::string_view encode(std::span<const std::string_view> cells, uint32_t row);

  /// Whether a value had to be left out because an earlier field of its group was empty.
  bool droppedContent() const { return droppedContent_; }

 private:
  struct GroupSets {
    uint64_t present = 0;
    uint64_t missing = 0;
  };

  void addField(const Column& column, size_t number);

  /// The first field of a group decides whether the whole group is in the record.
  bool admits(size_t index, bool empty, GroupSets& groups, uint32_t row);

  std::vector<FieldDescription> fields_;
  std::vector<size_t> columnOfField_;
  uint64_t prefixLength_ = 0;
  uint64_t valuesLength_ = 0;
  std::string record_;
  bool droppedContent_ = false;
};

}  // namespace orbel
