#include "tools/tabload/Column.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "utils/logging/log.h"

namespace orbel {
namespace {

/// A byte that continues a character of several bytes.
bool isFollowingByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

/// Removes the leading digits of the text, and gives their value, or a value above any group when they
/// are too many for one.
uint64_t takeGroup(std::string_view& text, std::string_view& digits) {
  digits = text.substr(0, text.find_first_not_of("0123456789"));
  text.remove_prefix(digits.size());
  const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > 2) return UINT64_MAX;
  return static_cast<uint64_t>(textToInt64(significant.data(), static_cast<uint32_t>(significant.size())));
}

/// Letters and digits stay, and so do the bytes of characters beyond ASCII, which are the letters of
/// most languages; blanks and joiners become "_", and the rest goes.
std::string cleaned(std::string_view name) {
  constexpr std::string_view kJoiners = "&+-/";
  std::string result;
  for (const char character : name) {
    const auto byte = static_cast<unsigned char>(character);
    if (std::isalnum(byte) || byte >= 0x80) {
      result += character;
    } else if (std::isspace(byte) || kJoiners.find(character) != std::string_view::npos) {
      result += '_';
    }
  }
  return result;
}

/// The name cut to `limit` bytes, not inside a character of several bytes.
std::string cut(std::string name, size_t limit) {
  if (name.size() <= limit) return name;
  constexpr int kMostFollowingBytes = 3;
  size_t end = limit;
  for (int step = 0; step < kMostFollowingBytes && end > 0 && isFollowingByte(name[end]); ++step) --end;
  name.resize(end);
  return name;
}

/// A name for a column whose heading keeps no character: from its place, counted from 1.
std::string generatedName(size_t number) { return "column" + std::to_string(number + 1); }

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
  // Renames match the whole cleaned name; the name written is cut afterwards.
  std::string kept = cleaned(name);
  if (kept.empty()) {
    kept = generatedName(number);
    ORBEL_LOG(appErr, kLogWarning, "Column ", number + 1, " heading \"", heading,
              "\" keeps no character; it is named \"", kept, "\"");
  }
  column.name = cut(renamed(kept, column.fieldGroup, renames), kMaxFieldNameLength);
  return column;
}

void giveUniqueNames(std::span<Column> columns) {
  std::set<std::string, std::less<>> taken;
  for (const Column& column : columns) taken.insert(column.name);
  std::set<std::string, std::less<>> named;
  for (size_t number = 0; number < columns.size(); ++number) {
    Column& column = columns[number];
    if (!column.isWritten() || named.insert(column.name).second) continue;
    std::string unique;
    for (size_t suffix = 2; unique.empty() || taken.contains(unique); ++suffix) {
      const std::string ending = "_" + std::to_string(suffix);
      unique = cut(column.name, kMaxFieldNameLength - ending.size()) + ending;
    }
    ORBEL_LOG(appErr, kLogWarning, "Column ", number + 1, " is named \"", unique, "\", as \"", column.name,
              "\" names an earlier column");
    taken.insert(unique);
    named.insert(unique);
    column.name = std::move(unique);
  }
}

}  // namespace orbel
