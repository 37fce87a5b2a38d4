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

  /// Reads a heading text of the form "[#][?group]name", cleans the name and applies the renames. A name
  /// that keeps no character is made from the column's place, after a warning. None after a message, for
  /// a group above kMaxFieldGroup.
  static std::optional<Column> fromHeading(size_t number, std::string_view heading,
                                           std::span<const ColumnRename> renames);

  bool isWritten() const { return !name.empty(); }

  std::string name;
  uint8_t fieldGroup = kPlainFieldGroup;
  bool optional = false;
  ColumnProfile profile;
};

/// Gives each written column that shares its name with an earlier one a name of its own, by a suffix,
/// after a warning, so that a reader who looks a field up by its name finds each. The renames apply to
/// the names so given as well, so that such a column can be renamed or left out alone.
void giveUniqueNames(std::span<Column> columns, std::span<const ColumnRename> renames);

}  // namespace orbel
