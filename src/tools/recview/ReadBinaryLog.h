#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>

#include "tools/recview/binary_log.h"
#include "utils/reading/Read_And_Process_File.h"
#include "utils/time/LocalDayInfo.h"

/// Turns an input of binary log records into text lines, one for each record, on an output descriptor.
/// An input that does not begin with the records' magic is copied as it is.
///
/// Records are parsed where they lie in the read buffer, which is compacted only when one reaches past
/// the bytes read so far. A record whose lengths or offsets do not fit within it ends the input.
class ReadBinaryLog : public Read_And_Process_File {
 public:
  /// The longest line; the rest of a record's text is cut.
  static constexpr size_t kLineSize = 4096;

  explicit ReadBinaryLog(int descriptor, int outputDescriptor = STDOUT_FILENO);

  /// The result of a drive that stopped at the first write that failed.
  static constexpr int32_t kOutputLost = -2;

  /// Reads the input to its end. Returns `recordCount`: the records formatted, or the chunks copied. Or
  /// -1 after a message, after a read error or at a damaged record; or kOutputLost.
  [[nodiscard]] int32_t processInput();

  /// Formats the records that lie whole in the buffer, and takes them from it. Returns the result of the
  /// last formatRecord, 0 if none was formatted, or -1 once the input holds a damaged record.
  int outputLine(ReadBuffer& input) override;

  /// Writes the bytes as they are. Returns 0, or -1 if they could not all be written.
  int processLine(char* line, size_t length) override;

  /// Writes the text line of `record()` through processLine, and returns its result.
  virtual int formatRecord();

  /// The record being formatted.
  const orbel::BinaryLogRecord& record() const { return record_; }

 private:
  enum class State { FirstBytes, Text, Records, Damaged };

  void copyText(ReadBuffer& input);

  /// Formats the record at the front of the unread bytes if it is there whole. Returns false when it is
  /// not, or is damaged.
  bool takeRecord(ReadBuffer& input, int& result);
  void noteOutput(int result);
  void reportDamage(const char* why);

  State state_ = State::FirstBytes;
  int outputDescriptor_;
  bool outputLost_ = false;
  uint64_t consumed_ = 0;  ///< Bytes of the input before the buffer's unread ones.
  std::optional<LocalDayInfo> day_;
  orbel::BinaryLogRecord record_{};
  std::array<orbel::RecordElement, LogMessageRecord::kMaxElements> elements_;
  std::array<char, kLineSize + 1> line_;
};

/// Writes the records of an input on standard output; with `verbose`, then their count on standard
/// error. Returns the count, or -1 or ReadBinaryLog::kOutputLost after a failure. Closes the descriptor.
[[nodiscard]] int32_t processBinaryLogFile(int descriptor, const char* name, bool verbose);
