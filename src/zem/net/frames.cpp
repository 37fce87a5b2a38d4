#include "zem/net/frames.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "types/system/debug_flags.h"
#include "utils/base/byte_cursor.h"
#include "utils/base/optional_output.h"
#include "utils/logging/log.h"
#include "zem/net/socket_options.h"

bool ZEMconnectionReadReady(ZEMevent*, void*) { return true; }

namespace orbel {
namespace {

/// What a header alone can make the reader allocate. Beyond it, the buffer grows as bytes arrive.
constexpr size_t kTrustedLength = 16 << 20;

constexpr uint32_t kBodyWaitSeconds = 60;

/// A stop signal interrupts only one thread, so the others look at the stop state this often.
constexpr int kStopCheckMilliseconds = 200;

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

enum class Waited { Ready, Stopped, TimedOut };

bool isPast(const Deadline& deadline) { return deadline && Clock::now() >= *deadline; }

/// A stop request ends the wait only when `stoppable`.
Waited waitAlone(const ZEMioDescriptor& descriptor, short events, bool stoppable,
                 const Deadline& deadline = {}) {
  for (;;) {
    pollfd entry{static_cast<int>(descriptor.descriptorNumber), events, 0};
    if (entry.fd < 0 || poll(&entry, 1, kStopCheckMilliseconds) > 0) return Waited::Ready;
    if (stoppable && ZEMstopRequested()) return Waited::Stopped;
    if (isPast(deadline)) return Waited::TimedOut;
  }
}

/// The select wait counts whole seconds, so a deadline is met within one.
uint32_t selectSeconds(bool stoppable, const Deadline& deadline) {
  const uint32_t usual = stoppable ? kWaitForever : kBodyWaitSeconds;
  if (!deadline) return usual;
  const int64_t left = std::chrono::ceil<std::chrono::seconds>(*deadline - Clock::now()).count();
  return static_cast<uint32_t>(std::clamp<int64_t>(left, 1, usual));
}

Waited waitInSelectTable(ZEMioDescriptor& descriptor, bool stoppable, const Deadline& deadline) {
  std::unique_ptr<ZEMioEvent> event(descriptor.selectForRead(ZEMconnectionReadReady, nullptr));
  while (event != nullptr && !event->delivered) {
    const bool stopped = stoppable && ZEMstopRequested();
    if (stopped || isPast(deadline)) {
      event.reset();
      descriptor.abandonSelectForRead();
      return stopped ? Waited::Stopped : Waited::TimedOut;
    }
    // During a stop the select wait does not block any more.
    if (!stoppable && ZEMstopRequested() &&
        waitAlone(descriptor, POLLIN, false, deadline) == Waited::TimedOut)
      continue;
    ZEMwaitForIO(selectSeconds(stoppable, deadline));
  }
  return Waited::Ready;
}

/// The most that one write of a frame offers the socket. A larger write leaves over loopback as one
/// segment of up to 64 KiB, which alone fills the send buffer, and a receiver acknowledges a lone
/// segment only when its delayed-acknowledgement timer runs out, 40 ms or more later: a large frame
/// then moves one segment per timer. Pieces of the buffer's size leave as several segments, which the
/// receiver acknowledges as they arrive.
constexpr uint64_t kWritePieceBytes = kSocketBufferBytes;

/// Stores in `piece` at most kWritePieceBytes of what follows the first `written` bytes of `parts`, and
/// returns its number of elements.
uint32_t nextPiece(std::span<const iovec> parts, uint64_t written, std::span<iovec> piece) {
  const uint32_t elements = ZEMadvanceWriteVector(parts, written, piece);
  uint64_t room = kWritePieceBytes;
  for (uint32_t i = 0; i < elements; ++i) {
    piece[i].iov_len = std::min<uint64_t>(piece[i].iov_len, room);
    room -= piece[i].iov_len;
    if (room == 0) return i + 1;
  }
  return elements;
}

bool worthRepeating(int32_t error, bool stoppable) {
  return error == EAGAIN || (error == EINTR && !(stoppable && ZEMstopRequested()));
}

class FrameReader {
 public:
  FrameReader(ZEMioDescriptor& descriptor, FrameWait wait, int32_t* error, const FrameLimits& limits)
      : descriptor_(descriptor), wait_(wait), error_(error), limits_(limits) {}

  std::optional<uint32_t> readHeader() {
    char header[sizeof(uint32_t)];
    if (fill(header, sizeof header)) return ByteCursor({header, sizeof header}).u32();
    if (!ZEMdebugging(ZEM_DEBUG_EVENTS)) return std::nullopt;
    if (stopped_) {
      ORBEL_LOG(appErr, kLogInfo, "ZEMconnection:receiveString:  shutdown requested");
    } else {
      ORBEL_LOG(appErr, kLogError,
                "ZEMconnection:receiveString:  could not read message len, amount=", received_);
    }
    return std::nullopt;
  }

  std::optional<std::string> readBody(size_t length, UnheldBody* unheld) {
    if (length > limits_.longest) {
      setIfWanted(error_, EMSGSIZE);
      if (ZEMdebugging(ZEM_DEBUG_EVENTS)) {
        ORBEL_LOG(appErr, kLogError, "ZEMconnection:receiveString:  message len=", length,
                  " is over the limit of ", limits_.longest);
      }
      return std::nullopt;
    }
    std::string body;
    while (body.size() < length) {
      const size_t filled = body.size();
      if (!grow(body, nextSize(filled, length))) {
        setIfWanted(error_, ENOMEM);
        if (unheld != nullptr) *unheld = {std::move(body), length - filled};
        return std::nullopt;
      }
      if (!fill(&body[filled], body.size() - filled)) return std::nullopt;
    }
    return body;
  }

  /// The rest of a body that was not held, which the header has already announced.
  bool readPiece(std::span<char> piece) {
    received_ = sizeof(uint32_t);
    return fill(piece.data(), piece.size());
  }

 private:
  /// Doubles up to the length, so that a false header costs no more than the bytes that came. The last step
  /// takes the exact length.
  static size_t nextSize(size_t filled, size_t length) {
    return std::min(length, std::max(kTrustedLength, 2 * filled));
  }

  /// Moves the bytes into a buffer of exactly `length`, where resizing could double the capacity.
  static bool grow(std::string& bytes, size_t length) {
    try {
      std::string larger;
      larger.reserve(length);
      larger.append(bytes).resize(length);
      bytes = std::move(larger);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  bool fill(char* buffer, size_t length) {
    int32_t error = 0;
    for (size_t filled = 0; filled < length;) {
      const Waited waited = awaitBytes(error == EAGAIN);
      stopped_ = waited == Waited::Stopped;
      if (waited == Waited::TimedOut) setIfWanted(error_, ETIMEDOUT);
      if (waited != Waited::Ready) return false;
      uint64_t count = 0;
      if (!descriptor_.read(buffer + filled, length - filled, &count, &error)) {
        if (worthRepeating(error, isStoppable())) continue;
        setIfWanted(error_, error);
        return false;
      }
      if (count == 0) return false;
      filled += count;
      received_ += count;
    }
    return true;
  }

  /// The rest of a body is awaited in spite of a stop request; a header that has not fully arrived is not,
  /// or a peer could hold off a stop by sending part of one.
  bool isStoppable() const { return received_ < sizeof(uint32_t); }

  Waited awaitBytes(bool readWouldBlock) {
    if (wait_ == FrameWait::SelectTable)
      return waitInSelectTable(descriptor_, isStoppable(), limits_.deadline);
    // The rest of a frame has nearly always arrived, and a read that blocks for it holds up nobody, unless
    // the read has a deadline to keep.
    if (!isStoppable() && !readWouldBlock && !limits_.deadline) return Waited::Ready;
    return waitAlone(descriptor_, POLLIN, isStoppable(), limits_.deadline);
  }

  ZEMioDescriptor& descriptor_;
  const FrameWait wait_;
  int32_t* const error_;
  const FrameLimits& limits_;
  uint64_t received_ = 0;
  bool stopped_ = false;
};

}  // namespace

void sendFramesPromptly(ZEMioDescriptor& descriptor) {
  const int on = 1;
  setsockopt(descriptor.descriptorNumber, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool writeFrame(ZEMioDescriptor& descriptor, std::string_view body, int32_t* error) {
  if (body.size() > std::numeric_limits<uint32_t>::max()) {
    setIfWanted(error, EMSGSIZE);
    return false;
  }
  uint32_t header = inByteOrder(static_cast<uint32_t>(body.size()), std::endian::big);
  const iovec parts[] = {{&header, sizeof header}, {const_cast<char*>(body.data()), body.size()}};
  for (uint64_t written = 0; written < sizeof header + body.size();) {
    iovec piece[std::size(parts)];
    const uint32_t elements = nextPiece(parts, written, piece);
    uint64_t count = 0;
    int32_t failure = 0;
    if (!descriptor.writeVector(piece, elements, &count, &failure, 0) && !worthRepeating(failure, true)) {
      setIfWanted(error, failure);
      return false;
    }
    if (count == 0 && waitAlone(descriptor, POLLOUT, true) != Waited::Ready) {
      setIfWanted(error, EINTR);
      return false;
    }
    written += count;
  }
  return true;
}

std::optional<std::string> readFrameBytes(ZEMioDescriptor& descriptor, FrameWait wait, int32_t* error,
                                          const FrameLimits& limits, UnheldBody* unheld) {
  FrameReader reader(descriptor, wait, error, limits);
  const auto length = reader.readHeader();
  return length ? reader.readBody(*length, unheld) : std::nullopt;
}

std::optional<ZEMstring> readFrame(ZEMioDescriptor& descriptor, FrameWait wait, int32_t* error,
                                   const FrameLimits& limits) {
  std::optional<std::string> bytes = readFrameBytes(descriptor, wait, error, limits);
  if (!bytes) return std::nullopt;
  return ZEMstring(std::move(*bytes), ZEMstringKind::Binary);
}

bool readFramePiece(ZEMioDescriptor& descriptor, FrameWait wait, int32_t* error, const FrameLimits& limits,
                    std::span<char> piece) {
  return FrameReader(descriptor, wait, error, limits).readPiece(piece);
}

}  // namespace orbel
