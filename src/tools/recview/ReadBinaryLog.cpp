#include "tools/recview/ReadBinaryLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/recview/record_line.h"
#include "utils/base/write_fully.h"
#include "utils/logging/log.h"

ReadBinaryLog::ReadBinaryLog(int descriptor, int outputDescriptor)
    : Read_And_Process_File(descriptor, kOpenRead), outputDescriptor_(outputDescriptor) {
  buffer = std::make_unique<ReadBuffer>(orbel::kMaxBinaryRecordSize);
}

int32_t ReadBinaryLog::processInput() {
  ReadBuffer& input = *buffer;
  recordCount = 0;
  int32_t result = refill(input);
  if (result > 0) beginInput();
  // A damaged record ends the input at once: what follows it cannot be told apart from noise, and a
  // pipe may stay open for long.
  while (result > 0) {
    outputLine(input);
    result = state_ == State::Damaged || outputLost_ ? 0 : refill(input);
  }
  if (outputLost_) return kOutputLost;
  if (result < 0 || state_ == State::Damaged) return -1;

  // One byte cannot be the magic.
  if (state_ == State::FirstBytes && !input.unread().empty()) copyText(input);
  const auto count = static_cast<int32_t>(std::min<uint32_t>(recordCount, INT32_MAX));
  endOfInput(count);
  return count;
}

int ReadBinaryLog::outputLine(ReadBuffer& input) {
  int result = 0;
  if (state_ == State::FirstBytes && input.unread().size() >= sizeof BinaryLogHeader::magic) {
    state_ = input.unread().starts_with(kBinaryLogMagic) ? State::Records : State::Text;
  }
  if (state_ == State::Text) copyText(input);
  while (state_ == State::Records && !outputLost_ && takeRecord(input, result)) {
  }
  return state_ == State::Damaged ? -1 : result;
}

void ReadBinaryLog::copyText(ReadBuffer& input) {
  const std::string_view text = input.unread();
  noteOutput(processLine(input.data + input.pos, text.size()));
  ++recordCount;
  consumed_ += text.size();
  input.pos = input.end = 0;
}

bool ReadBinaryLog::takeRecord(ReadBuffer& input, int& result) {
  const std::string_view unread = input.unread();
  if (unread.size() < sizeof(BinaryLogHeader)) return false;
  const char* why = nullptr;
  const auto header = orbel::readRecordHeader(unread, &why);
  if (!header) {
    reportDamage(why);
    return false;
  }
  // The read that follows compacts the buffer, so the record then starts at its front.
  if (unread.size() < header->totalLength) return false;
  if (!orbel::parseRecord(unread, *header, elements_, record_, &why)) {
    reportDamage(why);
    return false;
  }

  result = formatRecord();
  ++recordCount;
  noteOutput(result);
  consumed_ += header->totalLength;
  input.pos += header->totalLength;
  if (input.pos == input.end) input.pos = input.end = 0;
  return true;
}

void ReadBinaryLog::noteOutput(int result) {
  if (result >= 0) return;
  ORBEL_LOG(appErr, kLogError, "Failed to output assembled line: ", std::strerror(errno));
  outputLost_ = true;
}

void ReadBinaryLog::reportDamage(const char* why) {
  ORBEL_LOG(appErr, kLogError, "Damaged binary log record at byte ", consumed_, ": ", why);
  state_ = State::Damaged;
}

int ReadBinaryLog::formatRecord() {
  orbel::SlotWriter out(std::span<char>(line_).first(kLineSize));
  // A line that is cut keeps the line end of its message, so that the next record starts a line.
  const bool endsLine = record_.format.ends_with('\n');
  if (endsLine) out.holdBack(1);
  orbel::writeRecordLine(out, record_, day_);
  if (endsLine && !out.written().ends_with('\n')) out.finish("\n");
  return processLine(line_.data(), out.used());
}

int ReadBinaryLog::processLine(char* line, size_t length) {
  return orbel::writeFully(outputDescriptor_, {line, length}) == length ? 0 : -1;
}

int32_t processBinaryLogFile(int descriptor, const char* name, bool verbose) {
  ReadBinaryLog reader(descriptor);
  reader.inputName = name;
  const int32_t result = reader.processInput();
  if (verbose) std::fprintf(stderr, "processed %u records\n", reader.recordCount);
  return result;
}
