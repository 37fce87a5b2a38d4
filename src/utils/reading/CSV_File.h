#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "utils/reading/Read_And_Process_File.h"

/// A line reader for tables. It keeps the names of the heading; a derived reader splits each data line
/// in its own `processLine`.
///
/// A quote may open anywhere in a field and runs to its partner or the end of the line. Inside it, the
/// quote character doubled, or with a backslash before it, is that character, `\\` is a backslash, and
/// `\n` and `\r` are a line feed and a carriage return. Fields never span lines: a line that ends inside a
/// quote gets a warning that names the input and the line. A line ends at a LF, or at a CR outside quotes
/// that no LF follows.
class CSV_File : public Read_And_Process_File {
 public:
  static constexpr int kMaxFields = 128;

  /// Fields are quoted with '"', and a zero byte separates them too.
  CSV_File(int descriptor, uint8_t heading, char separator);

  /// A list holds up to seven characters; a longer one is cut, with a warning. Without quote characters
  /// nothing is quoted.
  CSV_File(int descriptor, const char* separators, const char* quotes, uint8_t heading);

  /// Splits the line in place into terminated fields, writing to the byte after it as well. Returns the
  /// number of fields, of which only the first `maximum` are stored. An empty line has none.
  int splitFields(int maximum, char** fields, char* line, size_t length) const;

  /// The first column with this name, or -1.
  int findField(std::string_view name) const;

  /// The heading's names, of which there are fewer than `fieldCount` if that exceeds kMaxFields.
  std::span<char* const> fieldNames() const;

  int processHeading(char* line, size_t length) override;
  int32_t endOfInput(int32_t count) override;

  /// A CR that no LF follows ends a line as well, as in the files of systems that end their lines so,
  /// unless a quote holds it. A CR before a CR and a LF is part of that line end.
  size_t findLineEnd(std::string_view bytes, size_t searched, bool atEnd) const override;

  /// Called once the names are known.
  virtual int headingParsed() { return 0; }

  int32_t fieldCount = 0;
  const uint8_t headingFlag;  ///< The flags for the owner's call of `processLines`.

 private:
  enum class Role : uint8_t { Text, Separator, Quote };

  /// The bytes first searched for a line's end, which most lines fit in.
  static constexpr size_t kLineEndWindow = 1024;

  void assignRole(std::string_view characters, Role role);
  void assignList(std::string_view list, Role role, const char* listName);
  void traceFieldNames() const;
  void warnOfOpenQuote() const;

  std::array<Role, 256> roles_{};
  std::string headingCopy_;
  std::array<char*, kMaxFields> fieldNames_{};
};
