#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/reading/ReadBuffer.h"

/// Finds records that consist of a header between two delimiters and a payload whose length the header
/// tells. The scanner keeps its state between calls, so its buffer may be filled piecewise.
class DelimitedScanner {
 public:
  static constexpr size_t kMaxDelimiterLength = 64;

  enum class State : int32_t { Stopped = 0, SeekStart = 1, SeekEnd = 2, Payload = 3 };

  /// The buffer must outlive the scanner. Longer delimiters are cut. `afterRecord` becomes `restState`.
  DelimitedScanner(ReadBuffer& input, std::string_view start, std::string_view end,
                   State afterRecord = State::SeekStart);
  virtual ~DelimitedScanner() = default;

  /// Returns the headers handled by this call when it pauses: within a payload, or after a record as
  /// `restState` asks. Returns -1 when a delimiter is not in the buffer, whatever came before.
  int scan();

  /// The header includes its delimiters. Returns the length of its payload; 0 or less for none.
  virtual int32_t headerFound(const char* header, size_t length) = 0;

  /// The payload is `payloadLength` bytes long.
  virtual void payloadFound(const char* payload) = 0;

  State state = State::SeekStart;
  State restState;  ///< Taken after a complete record.
  int64_t payloadLength = 0;

 private:
  std::optional<size_t> find(std::string_view delimiter) const;
  bool seekStart();
  bool takeHeader();
  bool takePayload();

  ReadBuffer& input_;
  std::string startDelimiter_;
  std::string endDelimiter_;
};
