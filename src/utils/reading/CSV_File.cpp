#include "utils/reading/CSV_File.h"

#include <algorithm>
#include <string_view>

#include "utils/logging/log.h"

namespace {

constexpr size_t kListSize = 8;

/// The byte that a backslash and the byte after it stand for inside a quote, or 0 for none.
char escaped(char byte, char quote) {
  if (byte == quote || byte == '\\') return byte;
  if (byte == 'n') return '\n';
  return byte == 'r' ? '\r' : '\0';
}

/// Copies the quoted text that starts after the quote at `read`. Returns the position after its end, or
/// null when the line ends first. The quote doubled stands for one; a backslash before the quote, a
/// backslash, `n` or `r` stands for that quote, a backslash, a line feed or a carriage return, and before
/// any other byte it is text.
char* copyQuoted(char* read, char* end, char*& write) {
  const char quote = *read++;
  while (read < end) {
    const char byte = *read++;
    if (byte == quote && (read == end || *read != quote)) return read;
    if (byte == quote) {
      // A doubled quote stands for one.
      *write++ = *read++;
    } else if (const char meant = byte == '\\' && read < end ? escaped(*read, quote) : '\0'; meant != '\0') {
      *write++ = meant;
      ++read;
    } else {
      *write++ = byte;
    }
  }
  return nullptr;
}

}  // namespace

CSV_File::CSV_File(int descriptor, uint8_t heading, char separator)
    : Read_And_Process_File(descriptor), headingFlag(heading) {
  assignRole(std::string{separator, '\0'}, Role::Separator);
  assignRole("\"", Role::Quote);
}

CSV_File::CSV_File(int descriptor, const char* separators, const char* quotes, uint8_t heading)
    : Read_And_Process_File(descriptor), headingFlag(heading) {
  assignList(separators, Role::Separator, "Separator");
  assignList(quotes, Role::Quote, "Quote");
}

void CSV_File::assignRole(std::string_view characters, Role role) {
  for (const unsigned char character : characters) roles_[character] = role;
}

void CSV_File::assignList(std::string_view list, Role role, const char* listName) {
  if (list.size() >= kListSize) {
    ORBEL_LOG(ioErr, kLogWarning, listName, " character list is too long: ", list, " limit is ", kListSize);
  }
  assignRole(list.substr(0, kListSize - 1), role);
}

int CSV_File::splitFields(int maximum, char** fields, char* line, size_t length) const {
  if (length == 0) return 0;
  char* const end = line + length;
  char* write = line;
  int count = 0;
  const auto startField = [&](char* start) {
    if (count < maximum) fields[count] = start;
    ++count;
    write = start;
  };

  startField(line);
  for (char* read = line; read < end;) {
    switch (roles_[static_cast<unsigned char>(*read)]) {
      case Role::Text:
        *write++ = *read++;
        break;
      case Role::Separator:
        *write = '\0';
        startField(++read);
        break;
      case Role::Quote:
        read = copyQuoted(read, end, write);
        if (read == nullptr) {
          warnOfOpenQuote();
          read = end;
        }
        break;
    }
  }
  *write = *end = '\0';
  return count;
}

size_t CSV_File::findLineEnd(std::string_view bytes, size_t searched, bool atEnd) const {
  // Most lines hold no CR but the one before their LF, and need no walk through their quotes. The LF and
  // the first CR are looked for in a window that doubles until it holds one, so that each of the lines
  // that end at a CR alone does not have all the bytes after it searched for a LF.
  for (size_t window = kLineEndWindow;; window *= 2) {
    const std::string_view part = bytes.substr(0, window);
    const size_t newline = part.find('\n', searched);
    const size_t first = part.substr(0, newline).find('\r');
    if (first == std::string_view::npos) {
      if (newline != std::string_view::npos || part.size() == bytes.size()) return newline;
    } else if (first + 1 == newline) {
      return newline;
    } else {
      break;
    }
  }
  // A LF ends the line wherever it stands, quotes or not.
  char quote = '\0';
  for (size_t at = 0; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    if (byte == '\n') return at;
    if (quote == '\0') {
      if (roles_[static_cast<unsigned char>(byte)] == Role::Quote) {
        quote = byte;
      } else if (byte == '\r') {
        // A CR before a LF, or before a CR and a LF as a line end converted twice has, is part of that
        // line end. What follows the last bytes read so far, only the next read tells.
        const std::string_view after = bytes.substr(at + 1, 2);
        if (after.starts_with('\n') || after == "\r\n") continue;
        return atEnd || !std::string_view("\r\n").starts_with(after) ? at : std::string_view::npos;
      }
    } else if (byte == '\\' && at + 1 < bytes.size() && bytes[at + 1] != '\n') {
      // Whatever follows a backslash inside a quote is text, or the quote character as text.
      ++at;
    } else if (byte == quote) {
      if (at + 1 < bytes.size() && bytes[at + 1] == quote) {
        ++at;
      } else {
        quote = '\0';
      }
    }
  }
  return std::string_view::npos;
}

void CSV_File::warnOfOpenQuote() const {
  // The lines before this one have been counted, the heading among them.
  ORBEL_LOG(ioErr, kLogWarning, "Line ", recordCount + 1, " of \"", inputName,
            "\" ends inside a quote: a field never spans lines, and a line feed in a quoted field is written "
            "as \\n");
}

std::span<char* const> CSV_File::fieldNames() const {
  return std::span(fieldNames_).first(static_cast<size_t>(std::min(fieldCount, kMaxFields)));
}

int CSV_File::findField(std::string_view name) const {
  const auto names = fieldNames();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end()) return static_cast<int>(found - names.begin());
  ORBEL_LOG(ioErr, kLogTrace, "fieldTotal: ", fieldCount, " Cannot locate field: ", name);
  traceFieldNames();
  return -1;
}

int CSV_File::processHeading(char* line, size_t length) {
  headingCopy_.assign(line, length);
  fieldCount = splitFields(kMaxFields, fieldNames_.data(), headingCopy_.data(), length);
  traceFieldNames();
  headingParsed();
  return 0;
}

int32_t CSV_File::endOfInput(int32_t /*count*/) {
  ORBEL_LOG(ioErr, kLogTrace, recordCount, " records processed");
  return static_cast<int32_t>(recordCount);
}

void CSV_File::traceFieldNames() const {
  for (size_t column = 0; column < fieldNames().size(); ++column) {
    ORBEL_LOG(ioErr, kLogTrace, "field ", column, " = ", fieldNames_[column]);
  }
}
