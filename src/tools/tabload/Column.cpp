#include "tools/tabload/Column.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "utils/logging/log.h"

namespace orbel {
namespace {

/// Removes the leading digits of the text, and gives their value, or a value above any group when they
/// are too many for one.
uint64_t takeGroup(std::string_view& text, std::string_view& digits) {
  digits = text.substr(0, text.find_first_not_of("0123456789"));
  text.remove_prefix(digits.size());
  const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > 2) return UINT64_MAX;
  return static_cast<uint64_t>(textToInt64(significant.data(), static_cast<uint32_t>(significant.size())));
}

std::string cleaned(std::string_view name) {
  constexpr std::string_view kJoiners = "&+-/";
  std::string result;
  for (const char character : name) {
    const auto byte = static_cast<unsigned char>(character);
    if (std::isalnum(byte)) {
      result += character;
    } else if (std::isspace(byte) || kJoiners.find(character) != std::string_view::npos) {
      result += '_';
    }
  }
  return result;
}

std::string renamed(const std::string& name, uint8_t group, std::span<const ColumnRename> renames) {
  for (const ColumnRename& rename : renames) {
    ORBEL_LOG(appErr, kLogDebug, "fieldName=", name, " fieldGroup=", group, " look at ", rename.srcColumn);
    if (rename.srcColumn != name) continue;
    ORBEL_LOG(appErr, kLogInfo, "Rename \"", name, "\" to \"", rename.destColumnName, "\"");
    return rename.destColumnName;
  }
  return name;
}

}  // namespace

std::optional<Column> Column::fromHeading(size_t number, std::string_view heading,
                                          std::span<const ColumnRename> renames) {
  Column column;
  std::string_view name = heading.substr(heading.starts_with('#') ? 1 : 0);
  column.optional = name.starts_with('?');
  if (column.optional) {
    name.remove_prefix(1);
    std::string_view digits;
    const uint64_t group = takeGroup(name, digits);
    if (group > kMaxFieldGroup) {
      ORBEL_LOG(appErr, kLogError, "Optional field group ", digits, " of \"", heading,
                "\" is above the limit of ", kMaxFieldGroup);
      return std::nullopt;
    }
    column.fieldGroup = static_cast<uint8_t>(group);
    ORBEL_LOG(appErr, kLogInfo, "defined optional field name=", name, " fieldGroup=", column.fieldGroup);
    if (column.fieldGroup == kPlainFieldGroup) {
      ORBEL_LOG(appErr, kLogError, "Using fieldGroup 1 for an optional field is not recommended; field=\"",
                heading, "\"");
    }
  } else {
    ORBEL_LOG(appErr, kLogInfo, "i=", number, " ALWAYS useName=\"", name, "\"");
  }
  column.name = renamed(cleaned(name), column.fieldGroup, renames).substr(0, kMaxFieldNameLength);
  return column;
}

}  // namespace orbel
