#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/pairscan/AttrValOptions.h"
#include "utils/reading/Read_And_Process_File.h"

/// Writes the assignments of each line of one input, in the run's form.
class ReadAttrValFile : public Read_And_Process_File {
 public:
  /// The longest line read: far beyond any record that layoutls lists, and within what memory can hold.
  static constexpr size_t kMaxLineLength = size_t{1} << 30;

  ReadAttrValFile(int descriptor, orbel::PairscanRun& run);

  int processLine(char* line, size_t length) override;

  /// Ends the input early once the run has ended, as at the end of the input.
  int32_t readBytes(char* destination, size_t count) override;

  /// Writes names or values of the nodes, depth first. The path is the names of the enclosing nodes.
  void writeFlatNodes(const AttrValNode* node, bool headingPass);
  void writeTreeNodes(const AttrValNode* node, uint32_t depth);

 private:
  /// The date node, the time node and the parsed list of a line, each there or not.
  using Lists = std::array<orbel::AttrValList, 3>;

  /// Where the parse of a line begins, or none when nothing after the start assigns. Adds the line's
  /// date and time nodes when they are asked for.
  std::optional<size_t> findStart(std::string_view line, Lists& lists) const;

  /// False once the run must end.
  bool parse(std::string_view text, orbel::AttrValList& list);
  void writeLine(const Lists& lists);
  void writeName();
  void writeValue(const std::string& value);
  void endOutputLine();
  void flush();

  orbel::PairscanRun& run_;
  const AttrValOptions& options_;
  uint32_t recordsWritten_ = 0;  ///< 0 while the CSV header is still due.
  uint32_t fieldCount_ = 0;      ///< On the current output line.
  std::string path_;
};

/// Reads one input and returns the lines handed on, or a negative value after a read error.
int32_t processAttrValFile(int descriptor, const char* name, orbel::PairscanRun& run);
