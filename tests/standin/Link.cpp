#include "standin/Link.h"

#include <system_error>

#include "utils/logging/log.h"

namespace standin {
namespace {

constexpr size_t kLongestQueueBytes = size_t{256} << 20;

}  // namespace

Link::Link(const ZEMoid& ownOID, std::unique_ptr<ZEMioDescriptor> socket)
    : connection_(ownOID, std::move(socket), ZEMtype()) {}

std::optional<ZEMoid> Link::negotiate(const std::function<bool()>& onPlaceTaken) {
  if (connection_.negotiateKey(onPlaceTaken) != 0 || !connection_.remoteOID.isOID()) return std::nullopt;
  try {
    writer_ = std::jthread([this] { writeQueue(); });
  } catch (const std::system_error& error) {
    ORBEL_LOG(appErr, kLogWarning, "connection refused: no thread for it: ", error.what());
    return std::nullopt;
  }
  return connection_.remoteOID.asOID();
}

std::optional<orbel::Envelope> Link::receive() {
  ZEMtype message;
  if (connection_.receiveMessage(message) != 0) return std::nullopt;
  return orbel::Envelope::fromMessage(message);
}

Link::Posted Link::post(const orbel::Envelope& envelope) {
  const auto plaintext = connection_.encodeMessage(envelope.toMessage());
  if (!plaintext) return Posted::Unencodable;
  const auto frame = connection_.encrypt(*plaintext);
  if (!frame) return Posted::Ended;

  const std::lock_guard lock(mutex_);
  if (ending_) return Posted::Ended;
  if (queuedBytes_ > kLongestQueueBytes) {
    connection_.hangUp();
    return Posted::Ended;
  }
  queuedBytes_ += frame->length();
  frames_.push_back(*frame);
  changed_.notify_one();
  return Posted::Queued;
}

void Link::finish() {
  const std::lock_guard lock(mutex_);
  ending_ = true;
  changed_.notify_one();
}

void Link::hangUp() {
  connection_.hangUp();
  finish();
}

std::optional<ZEMstring> Link::nextFrame() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ending_ || !frames_.empty(); });
  if (frames_.empty()) return std::nullopt;
  ZEMstring frame = frames_.front();
  frames_.pop_front();
  queuedBytes_ -= frame.length();
  return frame;
}

void Link::writeQueue() {
  while (const std::optional<ZEMstring> frame = nextFrame()) {
    if (ZEMconnectionSendFrame(connection_, frame->view()) != 0) break;
  }
  hangUp();
}

}  // namespace standin
