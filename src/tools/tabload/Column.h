#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/tabload/ColumnProfile.h"
#include "tools/tabload/TabloadOptions.h"
#include "utils/metadata/fields.h"

namespace orbel {

/// One column of the table.
struct Column {
  /// The highest group: a record's prefix has a bit for each group, and group 0, an optional field
  /// without a number, takes the bit after that of group 63.
  static constexpr uint64_t kMaxFieldGroup = 63;

  /// Reads a heading text of the form "[#][?group]name" and cleans the name, which `nameColumns` then
  /// makes final. A name that keeps no character is made from the column's place, after a warning. None
  /// after a message, for a group above kMaxFieldGroup.
  static std::optional<Column> fromHeading(size_t number, std::string_view heading);

  bool isWritten() const { return !name.empty(); }

  std::string name;
  uint8_t fieldGroup = kPlainFieldGroup;
  bool optional = false;
  ColumnProfile profile;
};

/// Gives the columns their final names from their cleaned ones. A column whose name an earlier one has
/// gets a suffix, after a warning, and so does one that a rename gives another's name, so that a reader
/// who looks a field up by its name finds each. A rename or a deletion acts on the column that it names
/// by that name of its own first, else on each whose whole cleaned name it names; one that names no
/// column, or that acts on several, gets a warning.
void nameColumns(std::span<Column> columns, std::span<const ColumnRename> renames);

}  // namespace orbel
