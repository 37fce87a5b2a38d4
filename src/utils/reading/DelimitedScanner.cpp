#include "utils/reading/DelimitedScanner.h"

#include "utils/logging/log.h"

DelimitedScanner::DelimitedScanner(ReadBuffer& input, std::string_view start, std::string_view end,
                                   State afterRecord)
    : restState(afterRecord),
      input_(input),
      startDelimiter_(start.substr(0, kMaxDelimiterLength)),
      endDelimiter_(end.substr(0, kMaxDelimiterLength)) {}

int DelimitedScanner::scan() {
  for (int headers = 0;;) {
    switch (state) {
      case State::SeekStart:
        if (!seekStart()) return -1;
        break;
      case State::SeekEnd:
        if (!takeHeader()) return -1;
        ++headers;
        if (state == State::Stopped) return headers;
        break;
      case State::Payload:
        if (!takePayload() || state == State::Payload || state == State::Stopped) return headers;
        break;
      default:
        ORBEL_LOG(ioErr, kLogError, "Bad scan state=", state);
        return -1;
    }
  }
}

std::optional<size_t> DelimitedScanner::find(std::string_view delimiter) const {
  const size_t offset = input_.unread().find(delimiter);
  if (delimiter.empty() || offset == std::string_view::npos) return std::nullopt;
  return offset;
}

bool DelimitedScanner::seekStart() {
  const auto offset = find(startDelimiter_);
  if (!offset) return false;
  input_.pos += *offset;
  state = State::SeekEnd;
  return true;
}

bool DelimitedScanner::takeHeader() {
  const auto offset = find(endDelimiter_);
  if (!offset) return false;
  const size_t length = *offset + endDelimiter_.size();
  payloadLength = headerFound(input_.unread().data(), length);
  input_.consume(length);
  state = payloadLength > 0 ? State::Payload : restState;
  return true;
}

bool DelimitedScanner::takePayload() {
  const auto length = static_cast<uint64_t>(std::max<int64_t>(payloadLength, 0));
  if (input_.unread().size() < length) return false;
  payloadFound(input_.unread().data());
  input_.consume(length);
  state = restState;
  return true;
}
