#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tabload/Column.h"
#include "tools/tabload/RecordLayout.h"
#include "tools/tabload/RowStore.h"
#include "tools/tabload/TabloadOptions.h"
#include "utils/metadata/MetaDataOutput.h"
#include "utils/reading/CSV_File.h"

/// Converts one CSV input. The types depend on every row, so it keeps them all and writes the metadata
/// file at the end of the input.
class Tabload final : public CSV_File {
 public:
  /// The statuses of several inputs combine by OR into the exit status.
  enum Status : int { kConverted = 0, kContentDropped = 1, kFailed = -1 };

  /// Null options are the defaults.
  Tabload(int descriptor, std::string outputName, const TabloadOptions* options);

  int processHeading(char* line, size_t length) override;
  int headingParsed() override;
  int processLine(char* line, size_t length) override;

  /// Writes the file, which replaces what its name held only at `finishOutput`. Returns the count, or -1
  /// after a message.
  int32_t endOfInput(int32_t count) override;

  /// Puts the file written in place, together with its header when there is one. False after a message;
  /// what the names held then stays as it was.
  [[nodiscard]] bool finishOutput(orbel::MetaDataOutput* header);

  Status status() const { return status_; }
  const TabloadOptions& options() const { return options_; }
  std::span<const orbel::Column> columns() const { return columns_; }

 private:
  /// Whether the line holds no NUL byte, which neither a name nor a text value can keep; if it does, a
  /// message names it.
  bool holdsNoZeroByte(const char* line, size_t length, uint32_t level) const;
  bool acceptFieldCount(int count);
  void addRow(std::span<char* const> fields);
  /// Warns when the line has cells with text beyond the heading's columns, which are not written.
  void warnOfCellsBeyondHeading(std::span<char* const> cells) const;
  bool acceptLayout(const orbel::RecordLayout& layout) const;
  bool writeFile(orbel::RecordLayout& layout);
  bool writeRecords(orbel::RecordLayout& layout, orbel::MetaDataOutput& output);

  TabloadOptions options_;
  std::string outputName_;
  std::vector<orbel::Column> columns_;
  std::vector<std::string_view> cells_;  ///< The row in hand, one for each column.
  orbel::RowStore rows_;
  std::optional<orbel::MetaDataOutput> output_;  ///< Written, until it is put in place.
  bool headingSeen_ = false;
  Status status_ = kConverted;
};
