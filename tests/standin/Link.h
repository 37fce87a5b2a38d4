#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "zem/net/ZEMconnection.h"
#include "zem/net/envelope.h"

namespace standin {

/// An accepted connection with a writer thread of its own, so that no sender ever waits for the client.
/// One thread negotiates and receives; any may post, finish and hang up.
class Link {
 public:
  Link(const ZEMoid& ownOID, std::unique_ptr<ZEMioDescriptor> socket);
  ~Link() { hangUp(); }

  /// Gives the client's OID, and starts the writer. None when the negotiation fails or there is no thread.
  /// `onPlaceTaken` is asked once the client holds its place, before it learns that it is in; when it says
  /// no, the client learns nothing more.
  std::optional<ZEMoid> negotiate(const std::function<bool()>& onPlaceTaken);

  /// None when the connection is over, or a stop has ended the wait.
  std::optional<orbel::Envelope> receive();

  enum class Posted { Queued, Unencodable, Ended };

  /// Queues an envelope, unless it cannot be encoded or the link has ended, which it also does when the
  /// client falls too far behind.
  Posted post(const orbel::Envelope& envelope);

  /// Hangs up once the queue is written. After a stop request, that does not wait for a stalled client.
  void finish();

  void hangUp();

  /// Returns once `finish` or `hangUp` has taken effect.
  void awaitEnd() {
    if (writer_.joinable()) writer_.join();
  }

 private:
  void writeQueue();

  /// None when the link is ending and the queue is empty.
  std::optional<ZEMstring> nextFrame();

  ZEMconnection connection_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ZEMstring> frames_;
  size_t queuedBytes_ = 0;
  bool ending_ = false;

  std::jthread writer_;
};

}  // namespace standin
