// Reads arbitrary bytes as a binary log, as recview does, and walks them as a log ring. The first byte
// sets the size of the pieces in which the log arrives, so that records straddle reads.

#include <algorithm>
#include <string_view>
#include <vector>

#include "tools/recview/ReadBinaryLog.h"
#include "tools/recview/ReadMappedCircularBuffer.h"

namespace {

constexpr size_t kPieceUnit = 300;

/// Reads from memory and discards its lines.
class LogInMemory : public ReadBinaryLog {
 public:
  LogInMemory(std::string_view input, size_t piece) : ReadBinaryLog(-1), input_(input), piece_(piece) {}

  int32_t readBytes(char* destination, size_t count) override {
    const size_t taken = std::min({count, piece_, input_.size()});
    input_.copy(destination, taken);
    input_.remove_prefix(taken);
    return static_cast<int32_t>(taken);
  }

  int processLine(char* /*line*/, size_t /*length*/) override { return 0; }

 private:
  std::string_view input_;
  size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  LogInMemory log(input, 1 + data[0] * kPieceUnit);
  static_cast<void>(log.processInput());

  std::vector<char> region(input.begin(), input.end());
  ReadMappedCircularBuffer ring(region.size(), region.data());
  ring.processRecords();
  ring.processRecordsFrom(ring.ring()->firstActive());
  return 0;
}
