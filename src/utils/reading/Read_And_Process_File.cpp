#include "utils/reading/Read_And_Process_File.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "utils/logging/log.h"

namespace {

constexpr size_t kBlocksPerRead = 1000;

int32_t refuseEmptyRead() {
  ORBEL_LOG(ioErr, kLogWarning, "Asked for zero bytes");
  return 0;
}

}  // namespace

int32_t readFromDescriptor(Read_And_Process_File* reader, char* destination, size_t count) {
  if (count == 0) return refuseEmptyRead();
  ssize_t result;
  do {
    result = read(reader->fd, destination, std::min<size_t>(count, INT32_MAX));
  } while (result < 0 && errno == EINTR);
  return static_cast<int32_t>(result);
}

Read_And_Process_File::Read_And_Process_File(int descriptor, uint32_t openMode,
                                             const ReaderFunction* function)
    : fd(descriptor), mode(openMode) {
  if (function != nullptr) reader = *function;
}

Read_And_Process_File::Read_And_Process_File(const char* name, uint32_t openMode,
                                             const ReaderSelector* selectors)
    : inputName(name != nullptr ? name : ""),
      fd(name == nullptr || *name == '\0' ? -1 : openFileByName(name, openMode)),
      mode(openMode) {
  if (fd == -1 || openMode != kOpenSelectReader || selectors == nullptr) return;
  if (const ReaderSelector* chosen = findReaderSelector(name, selectors)) {
    reader = chosen->reader;
    mode = chosen->mode;
  }
}

Read_And_Process_File::~Read_And_Process_File() { closeFile(fd); }

int32_t Read_And_Process_File::readBytes(char* destination, size_t count) {
  if (count == 0) return refuseEmptyRead();
  const int32_t result = reader(this, destination, count);
  if (result > 0) bytesRead(destination, static_cast<size_t>(result));
  return result;
}

int32_t Read_And_Process_File::refill(ReadBuffer& input) {
  input.compact();
  if (input.room() == 0) {
    // A derived reader's own buffer is full: it has refused what does not fit it.
    refuseEmptyRead();
    return -1;
  }
  errno = 0;
  const int32_t result = readBytes(input.data + input.end, input.room());
  if (result < 0) {
    ORBEL_LOG(ioErr, kLogError, "Could not read \"", inputName,
              "\": ", std::strerror(errno != 0 ? errno : EIO));
  } else {
    input.end += static_cast<uint64_t>(result);
  }
  return result;
}

template <typename TakePieces>
int32_t Read_And_Process_File::drive(ReadBuffer& input, TakePieces takePieces) {
  int32_t result = refill(input);
  if (result <= 0) return result;
  beginInput();
  for (; result > 0; result = refill(input)) {
    if (!takePieces(false)) return -1;
  }
  if (result < 0) return -1;
  takePieces(true);

  // The count of an endless stream must not pass for a failure.
  const auto count = static_cast<int32_t>(std::min<uint32_t>(recordCount, INT32_MAX));
  endOfInput(count);
  return count;
}

int32_t Read_And_Process_File::processLines(uint32_t flags) {
  ReadBuffer input(kBufferSize);
  bool heading = flags & kFirstLineIsHeading;
  recordCount = 0;
  // The unread bytes before this offset hold no newline, so that a long line that arrives in many reads
  // is searched once, not once for each read.
  size_t searched = 0;
  return drive(input, [&](bool atEnd) {
    while (nextLine(input, heading, searched, atEnd) > 0) heading = false;
    input.compact();
    if (input.room() == 0 && !makeRoomForLine(input)) return false;
    // The read that found the end had room, so this line too has a spare byte after it.
    if (atEnd && !input.unread().empty()) handOnLine(input.data + input.pos, input.unread().size(), heading);
    return true;
  });
}

bool Read_And_Process_File::makeRoomForLine(ReadBuffer& input) {
  const uint64_t most = uint64_t{maxLineLength} + 1;
  if (input.capacity < most) {
    input.reallocate(std::min(most, 2 * input.capacity));
    return true;
  }
  ORBEL_LOG(ioErr, kLogError, "Line ", recordCount + 1, " of \"", inputName,
            "\" is longer than the limit of ", maxLineLength, " bytes");
  return false;
}

int32_t Read_And_Process_File::processBlocks(size_t blockSize) {
  ReadBuffer input(kBlocksPerRead * blockSize);
  return drive(input, [&](bool /*atEnd*/) {
    for (; input.unread().size() >= blockSize; input.pos += blockSize) {
      processBlock(input.data + input.pos, blockSize);
      ++recordCount;
    }
    return true;
  });
}

size_t Read_And_Process_File::nextLine(ReadBuffer& input, bool heading, size_t& searched, bool atEnd) {
  const std::string_view unread = input.unread();
  const size_t end = findLineEnd(unread, searched, atEnd);
  if (end == std::string_view::npos) {
    searched = unread.size();
    return 0;
  }
  searched = 0;
  char* line = input.data + input.pos;
  const bool crBeforeLf = unread[end] == '\n' && end > 0 && line[end - 1] == '\r';
  handOnLine(line, crBeforeLf ? end - 1 : end, heading);
  input.pos += end + 1;
  return end + 1;
}

void Read_And_Process_File::handOnLine(char* line, size_t length, bool heading) {
  if (!heading || processHeading(line, length) == kHeadingIsAlsoData) processLine(line, length);
  ++recordCount;
}
