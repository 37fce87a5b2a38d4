#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "utils/reading/ReadBuffer.h"
#include "utils/reading/ReaderSelector.h"
#include "utils/reading/open_file.h"

/// The default ReaderFunction: one `read` on the reader's descriptor, repeated if a signal interrupts it.
int32_t readFromDescriptor(Read_And_Process_File* reader, char* destination, size_t count);

/// Owns an input and cuts it into lines or blocks for the hooks of a derived class.
///
/// A drive returns `recordCount`, or a negative value after a message. It calls `beginInput` once it has
/// the first bytes, and `endOfInput` only if it then reaches the end of the input without a failure.
class Read_And_Process_File {
 public:
  /// The storage of a line drive, and of the buffer of a derived reader. A line and its newline must fit
  /// in it, unless the reader raises `maxLineLength`.
  static constexpr size_t kBufferSize = 65536;

  /// The flag of `processLines` that gives the first line to `processHeading`.
  static constexpr uint32_t kFirstLineIsHeading = 0x1;

  /// The result of `processHeading` that passes the line on to `processLine`.
  static constexpr int kHeadingIsAlsoData = 2;

  explicit Read_And_Process_File(int descriptor, uint32_t openMode = kOpenRead,
                                 const ReaderFunction* function = nullptr);

  /// Opens the file with openFileByName; `fd` is -1 if that fails. With kOpenSelectReader, the first
  /// matching selector supplies `reader` and `mode`.
  Read_And_Process_File(const char* name, uint32_t openMode, const ReaderSelector* selectors = nullptr);

  Read_And_Process_File(const Read_And_Process_File&) = delete;
  Read_And_Process_File& operator=(const Read_And_Process_File&) = delete;
  virtual ~Read_And_Process_File();

  /// Hands on every line, a last one without a newline included.
  [[nodiscard]] int32_t processLines(uint32_t flags = 0);

  /// Hands on every whole block. It adds to `recordCount`, which `processLines` starts afresh.
  [[nodiscard]] int32_t processBlocks(size_t blockSize);

  /// Calls `reader`, and `bytesRead` with what arrived. A count of 0 gives a warning and 0.
  virtual int32_t readBytes(char* destination, size_t count);
  virtual void bytesRead(const char* /*data*/, size_t /*count*/) {}

  virtual int beginInput() { return 0; }
  virtual int32_t endOfInput(int32_t count) { return count; }

  /// The line lies in the read buffer, unterminated and without its LF or CR LF. During the call the hook
  /// may change it and the one byte after it.
  virtual int processLine(char* /*line*/, size_t /*length*/) { return 0; }
  virtual int processHeading(char* /*line*/, size_t /*length*/) { return kHeadingIsAlsoData; }
  virtual int processBlock(char* /*block*/, size_t /*size*/) { return 0; }

  /// Where the line that begins the bytes ends: the place of its LF, or of another byte that ends it and
  /// is no part of it, or npos when none of the bytes yet does. The bytes before `searched` hold no LF.
  /// `atEnd` says that no byte follows them.
  virtual size_t findLineEnd(std::string_view bytes, size_t searched, bool /*atEnd*/) const {
    return bytes.find('\n', searched);
  }

  /// For a derived reader with a drive of its own; the drives here never call it.
  virtual int outputLine(ReadBuffer& /*input*/) { return 0; }

  /// The line drive's storage grows to hold a line of this many bytes and its newline; a longer line ends
  /// the drive with a message.
  size_t maxLineLength = kBufferSize - 1;

  /// Names the input in messages: the name that the constructor opened, or one that the owner sets.
  std::string inputName;

  std::unique_ptr<ReadBuffer> buffer;  ///< For a derived reader that keeps input across calls.
  ReaderFunction reader = readFromDescriptor;
  int fd;
  uint32_t recordCount = 0;
  uint32_t mode;

 protected:
  /// Compacts the buffer and reads into its room. Returns the bytes added, 0 at the end of the input, or
  /// a negative value after a message: for a read error, or because the buffer is full.
  [[nodiscard]] int32_t refill(ReadBuffer& input);

 private:
  /// Refills until the input ends, calling `takePieces(atEnd)` after every read; a false result ends the
  /// drive as a failure.
  template <typename TakePieces>
  int32_t drive(ReadBuffer& input, TakePieces takePieces);

  /// Grows a full line buffer within `maxLineLength`. False after a message.
  bool makeRoomForLine(ReadBuffer& input);

  /// Hands on the next complete line, searching for its end from `searched` bytes into the unread ones.
  /// Returns the bytes that it took, or 0 after noting that none of the unread bytes ends a line.
  size_t nextLine(ReadBuffer& input, bool heading, size_t& searched, bool atEnd);
  void handOnLine(char* line, size_t length, bool heading);
};
