#include "tools/tabload/Column.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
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

/// The character of several bytes that begins the text, or none when the text does not begin with a
/// whole one.
std::optional<char32_t> leadingCharacter(std::string_view text, size_t& length) {
  const auto lead = static_cast<unsigned char>(text.front());
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || text.size() < length ||
      !std::all_of(text.begin() + 1, text.begin() + length, isFollowingByte))
    return std::nullopt;
  char32_t character = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i)
    character = (character << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return character;
}

/// The blanks beyond ASCII that spreadsheets write, such as the no-break space.
bool isWideBlank(char32_t character) {
  return character == 0xA0 || (character >= 0x2000 && character <= 0x200A) || character == 0x202F ||
         character == 0x205F || character == 0x3000;
}

/// Characters that take no room, the byte order mark that many CSV files begin with among them.
bool isInvisible(char32_t character) {
  return (character >= 0x200B && character <= 0x200D) || character == 0x2060 || character == 0xFEFF;
}

/// Letters and digits stay, and so do the characters beyond ASCII, which are the letters of most
/// languages, but for their blanks, which become "_" as the other blanks and the joiners do, and for
/// those that take no room; the rest goes.
std::string cleaned(std::string_view name) {
  constexpr std::string_view kJoiners = "&+-/";
  std::string result;
  while (!name.empty()) {
    const char first = name.front();
    const auto byte = static_cast<unsigned char>(first);
    size_t length = 1;
    if (byte >= 0x80) {
      const std::optional<char32_t> character = leadingCharacter(name, length);
      if (!character) length = 1;
      if (character && isWideBlank(*character)) {
        result += '_';
      } else if (!character || !isInvisible(*character)) {
        result += name.substr(0, length);
      }
    } else if (std::isalnum(byte)) {
      result += first;
    } else if (std::isspace(byte) || kJoiners.find(first) != std::string_view::npos) {
      result += '_';
    }
    name.remove_prefix(length);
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

void giveUniqueNames(std::span<Column> columns, std::span<const ColumnRename> renames) {
  std::set<std::string, std::less<>> taken;
  for (const Column& column : columns) taken.insert(column.name);
  // The name itself when it is free, else the first free one with a suffix.
  const auto freeName = [&taken](const std::string& name) {
    std::string unique = name;
    for (size_t suffix = 2; taken.contains(unique); ++suffix) {
      const std::string ending = "_" + std::to_string(suffix);
      unique = cut(name, kMaxFieldNameLength - ending.size()) + ending;
    }
    return unique;
  };
  std::set<std::string, std::less<>> named;
  for (size_t number = 0; number < columns.size(); ++number) {
    Column& column = columns[number];
    if (!column.isWritten() || named.insert(column.name).second) continue;
    std::string unique = freeName(column.name);
    ORBEL_LOG(appErr, kLogWarning, "Column ", number + 1, " is named \"", unique, "\", as \"", column.name,
              "\" names an earlier column");
    // A rename or a deletion may name the column by the name it has just been given. That name stays
    // taken, so that the names given to the columns after it do not depend on the renames.
    taken.insert(unique);
    const std::string wanted = cut(renamed(unique, column.fieldGroup, renames), kMaxFieldNameLength);
    if (wanted != unique) {
      unique = wanted.empty() ? wanted : freeName(wanted);
      if (unique != wanted) {
        ORBEL_LOG(appErr, kLogWarning, "Column ", number + 1, " is named \"", unique, "\", as \"", wanted,
                  "\" names an earlier column");
      }
    }
    taken.insert(unique);
    named.insert(unique);
    column.name = std::move(unique);
  }
}

}  // namespace orbel
