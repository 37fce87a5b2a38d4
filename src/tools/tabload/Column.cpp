#include "tools/tabload/Column.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

/// The first option that names the column by this name, or null.
const ColumnRename* optionFor(const std::string& name, uint8_t group, std::span<const ColumnRename> renames) {
  for (const ColumnRename& rename : renames) {
    ORBEL_LOG(appErr, kLogDebug, "fieldName=", name, " fieldGroup=", group, " look at ", rename.srcColumn);
    if (rename.srcColumn == name) return &rename;
  }
  return nullptr;
}

/// The option as it was given, for messages.
std::string spelled(const ColumnRename& option) {
  if (option.destColumnName.empty()) return "--delete \"" + option.srcColumn + "\"";
  return "--rename \"" + option.srcColumn + "\" \"" + option.destColumnName + "\"";
}

using NameSet = std::set<std::string, std::less<>>;

/// The name itself when no column has it, else the first with a suffix that none has.
std::string freeName(const NameSet& taken, const std::string& name) {
  std::string unique = name;
  for (size_t suffix = 2; taken.contains(unique); ++suffix) {
    const std::string ending = "_" + std::to_string(suffix);
    unique = cut(name, kMaxFieldNameLength - ending.size()) + ending;
  }
  return unique;
}

/// Warns of an option that acts on no column although it names none, and of one that acts on several,
/// naming each.
void warnOfOptions(std::span<const ColumnRename> renames, const std::vector<std::vector<size_t>>& actedOn,
                   const std::vector<std::string>& ownNames, const NameSet& named) {
  for (size_t option = 0; option < renames.size(); ++option) {
    const std::vector<size_t>& columns = actedOn[option];
    if (columns.empty() && !named.contains(renames[option].srcColumn)) {
      ORBEL_LOG(appErr, kLogWarning, spelled(renames[option]), " names no column; it has no effect");
    }
    if (columns.size() < 2) continue;
    std::string each;
    for (const size_t number : columns) {
      each += (each.empty() ? "column " : ", column ") + std::to_string(number + 1) + " \"" +
              ownNames[number] + "\"";
    }
    ORBEL_LOG(appErr, kLogWarning, spelled(renames[option]),
              renames[option].destColumnName.empty() ? " removes " : " renames ", columns.size(),
              " columns: ", each);
  }
}

}  // namespace

std::optional<Column> Column::fromHeading(size_t number, std::string_view heading) {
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
  column.name = cleaned(name);
  if (name.find_first_of("\r\n") != std::string_view::npos) {
    // A line end that quotes keep in a heading is no part of a name.
    ORBEL_LOG(appErr, kLogWarning, "Column ", number + 1, " heading holds a line end, which its name \"",
              column.name, "\" writes as \"_\"");
  }
  if (column.name.empty()) {
    column.name = generatedName(number);
    ORBEL_LOG(appErr, kLogWarning, "Column ", number + 1, " heading \"", heading,
              "\" keeps no character; it is named \"", column.name, "\"");
  }
  return column;
}

void nameColumns(std::span<Column> columns, std::span<const ColumnRename> renames) {
  // Each column's own name: its cleaned name cut, with a suffix when an earlier column has that.
  const size_t count = columns.size();
  std::vector<std::string> cleanedNames(count);
  NameSet taken;
  for (size_t number = 0; number < count; ++number) {
    cleanedNames[number] = std::move(columns[number].name);
    columns[number].name = cut(cleanedNames[number], kMaxFieldNameLength);
    taken.insert(columns[number].name);
  }
  std::vector<bool> firstOfName(count);
  NameSet seen;
  for (size_t number = 0; number < count; ++number) {
    Column& column = columns[number];
    firstOfName[number] = seen.insert(column.name).second;
    if (!firstOfName[number]) column.name = freeName(taken, column.name);
    taken.insert(column.name);
  }
  const std::vector<std::string> ownNames = [&columns] {
    std::vector<std::string> names;
    for (const Column& column : columns) names.push_back(column.name);
    return names;
  }();

  // An option acts on the column that it names by its own name; a column that none names so takes the
  // first option that names its whole cleaned name.
  std::vector<std::vector<size_t>> actedOn(renames.size());
  for (size_t number = 0; number < count; ++number) {
    Column& column = columns[number];
    const ColumnRename* option = optionFor(column.name, column.fieldGroup, renames);
    if (option == nullptr) {
      if (!firstOfName[number]) {
        ORBEL_LOG(appErr, kLogWarning, "Column ", number + 1, " is named \"", column.name, "\", as \"",
                  cut(cleanedNames[number], kMaxFieldNameLength), "\" names an earlier column");
      }
      option = optionFor(cleanedNames[number], column.fieldGroup, renames);
    }
    if (option == nullptr) continue;
    ORBEL_LOG(appErr, kLogInfo, "Rename \"", column.name, "\" to \"", option->destColumnName, "\"");
    actedOn[static_cast<size_t>(option - renames.data())].push_back(number);
    column.name = cut(option->destColumnName, kMaxFieldNameLength);
  }
  NameSet named(ownNames.begin(), ownNames.end());
  named.insert(cleanedNames.begin(), cleanedNames.end());
  warnOfOptions(renames, actedOn, ownNames, named);

  // A new name may be one that another column has: the columns whose name was the first of its kind keep
  // theirs, in heading order, and the others then get a suffix.
  NameSet finalNames;
  for (const Column& column : columns) finalNames.insert(column.name);
  NameSet claimed;
  for (const bool first : {true, false}) {
    for (size_t number = 0; number < count; ++number) {
      Column& column = columns[number];
      if (firstOfName[number] != first || !column.isWritten() || claimed.insert(column.name).second) continue;
      std::string unique = freeName(finalNames, column.name);
      ORBEL_LOG(appErr, kLogWarning, "Column ", number + 1, " is named \"", unique, "\", as \"", column.name,
                "\" names another column");
      finalNames.insert(unique);
      claimed.insert(unique);
      column.name = std::move(unique);
    }
  }
}

}  // namespace orbel
