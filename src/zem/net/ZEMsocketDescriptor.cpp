#include "zem/net/ZEMsocketDescriptor.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "types/values/ZEMprofileRecord.h"
#include "utils/base/optional_output.h"
#include "utils/base/unique_fd.h"
#include "utils/logging/log.h"
#include "zem/net/SocketAddress.h"
#include "zem/net/socket_options.h"

using orbel::setIfWanted;
using orbel::SocketAddress;

namespace {

ZEM_DEFINE_COUNTER(IOtotalSocketsCreated);
ZEM_DEFINE_COUNTER(IOtotalSocketsDeleted);
ZEM_DEFINE_COUNTER(IOtotalSocketsAccepted);
ZEM_DEFINE_COUNTER(IOtotalSocketRecvs);
ZEM_DEFINE_COUNTER(IOtotalSocketSends);
ZEM_DEFINE_COUNTER(IOtotalSocketRecvFroms);
ZEM_DEFINE_COUNTER(IOtotalSocketSendTos);
ZEM_DEFINE_COUNTER(IOtotalSocketWriteVectors);
ZEM_DEFINE_COUNTER(IOtotalSocketSelectRead);
ZEM_DEFINE_COUNTER(IOtotalSocketSelectWrite);
ZEM_DEFINE_COUNTER(IOtotalUnixSocketsCreated);
ZEM_DEFINE_COUNTER(IOtotalUnixSocketsDeleted);

/// The owner code of a socket's registrations.
constexpr uint32_t kSocketOwner = 1;

/// Turns the result of a system call, and errno, into the outputs of a transfer.
bool finishTransfer(ssize_t result, uint64_t* count, int32_t* error) {
  setIfWanted(error, result < 0 ? errno : 0);
  setIfWanted(count, result < 0 ? 0 : result);
  return result >= 0;
}

/// The same for a send, to which a full buffer is no failure. `call` names it in a failure's message.
bool finishSend(ssize_t result, uint64_t* count, int32_t* error, const char* call = nullptr) {
  if (finishTransfer(result < 0 && errno == EAGAIN ? 0 : result, count, error)) return true;
  if (call != nullptr) std::perror(call);
  return false;
}

std::optional<ZEMstring> addressText(decltype(getsockname) query, int fd, uint32_t openMode) {
  SocketAddress address;
  if (query(fd, address.raw(), &address.length) != 0) return std::nullopt;
  return address.text(openMode);
}

}  // namespace

ZEMsocketDescriptor::ZEMsocketDescriptor(int64_t number, uint32_t mode)
    : ZEMioDescriptor(number, Kind::Socket), openMode(mode) {
  IOtotalSocketsCreated().atomicAdd(1);
}

ZEMsocketDescriptor::~ZEMsocketDescriptor() {
  IOtotalSocketsDeleted().atomicAdd(1);
  ZEMsocketDescriptor::close(openDirections);
}

bool ZEMsocketDescriptor::read(void* buffer, uint64_t length, uint64_t* count, int32_t* error) {
  IOtotalSocketRecvs().atomicAdd(1);
  readSelected = false;
  return finishTransfer(recv(fd(), buffer, length, 0), count, error);
}

bool ZEMsocketDescriptor::write(const void* buffer, uint64_t length, uint64_t* count, int32_t* error) {
  IOtotalSocketSends().atomicAdd(1);
  writeSelected = false;
  return finishSend(send(fd(), buffer, length, MSG_NOSIGNAL), count, error, "send");
}

bool ZEMsocketDescriptor::writeVector(const iovec* elements, uint32_t elementCount, uint64_t* count,
                                      int32_t* error, uint64_t alreadyWritten) {
  IOtotalSocketWriteVectors().atomicAdd(1);
  writeSelected = false;
  std::array<iovec, kMaxWriteVectors> remainder;
  msghdr message{};
  message.msg_iov = remainder.data();
  message.msg_iovlen = ZEMadvanceWriteVector({elements, elementCount}, alreadyWritten, remainder);
  if (message.msg_iovlen == 0) {
    finishTransfer(0, count, error);
    return false;
  }
  return finishSend(sendmsg(fd(), &message, MSG_NOSIGNAL), count, error);
}

ZEMioEvent* ZEMsocketDescriptor::selectForRead(ZEMevent::Handler handler, ZEMthread* waiter) {
  const int number = fd();
  ORBEL_LOG(ioOut, kLogDebug, "selectForRead handle=", number);
  IOtotalSocketSelectRead().atomicAdd(1);
  if (!readSelected) {
    int waiting = 0;
    if (number < 0 || (ioctl(number, FIONREAD, &waiting) == 0 && waiting != 0)) return nullptr;
    if (!readSelected.exchange(true))
      return new ZEMioEvent(kSocketOwner, ZEMioMode::Read, number, handler, waiter, this);
  }
  ORBEL_LOG(ioErr, kLogWarning, "SOCKET ALREADY SELECTED FOR READ");
  return nullptr;
}

ZEMioEvent* ZEMsocketDescriptor::selectForWrite(ZEMevent::Handler handler, ZEMthread* waiter) {
  const int number = fd();
  IOtotalSocketSelectWrite().atomicAdd(1);
  if (number < 0 || writeSelected.exchange(true)) return nullptr;
  return new ZEMioEvent(kSocketOwner, ZEMioMode::Write, number, handler, waiter, this);
}

void ZEMsocketDescriptor::close(uint32_t directions) {
  directions &= ZEM_DIRECTION_BOTH;
  const std::lock_guard lock(closing_);
  if ((openDirections & directions) == 0) return;
  shutdown(fd(), directions == ZEM_DIRECTION_READ    ? SHUT_RD
                 : directions == ZEM_DIRECTION_WRITE ? SHUT_WR
                                                     : SHUT_RDWR);
  if ((openDirections &= ~directions) != 0) return;
  ORBEL_LOG(ioErr, kLogTrace, "Close socket fd=", fd());
  ::close(descriptorNumber.exchange(-1));
}

std::unique_ptr<ZEMioDescriptor> ZEMsocketDescriptor::accept(int32_t* error) {
  readSelected = false;
  SocketAddress peer;
  orbel::UniqueFd accepted(::accept(fd(), peer.raw(), &peer.length));
  if (!accepted) {
    setIfWanted(error, errno);
    return nullptr;
  }
  ORBEL_LOG(ioErr, kLogTrace, "Accepted fd=", accepted.get(), " from ", peer);
  const int pendingError = orbel::takeSocketError(accepted.get());
  setIfWanted(error, pendingError);
  if (pendingError != 0) return nullptr;

  IOtotalSocketsAccepted().atomicAdd(1);
  orbel::makeNonBlocking(accepted.get());
  orbel::setBufferSizes(accepted.get());
  orbel::enableSocketOption(accepted.get(), SO_KEEPALIVE);
  return std::make_unique<ZEMsocketDescriptor>(accepted.release(), ZEM_OPEN_NONBLOCKING);
}

bool ZEMsocketDescriptor::receiveFrom(void* buffer, uint64_t length, uint64_t* count, ZEMstring* sender,
                                      int32_t* error) {
  readSelected = false;
  SocketAddress from;
  if (!finishTransfer(recvfrom(fd(), buffer, length, 0, from.raw(), &from.length), count, error))
    return false;
  IOtotalSocketRecvFroms().atomicAdd(1);
  if (sender != nullptr) *sender = from.text(openMode).value_or(ZEMstring(""));
  return true;
}

bool ZEMsocketDescriptor::sendTo(const void* buffer, uint64_t length, uint64_t* count,
                                 const ZEMstring& destination, int32_t* error) {
  IOtotalSocketSendTos().atomicAdd(1);
  const auto to = SocketAddress::resolve(destination.view());
  if (!to) {
    setIfWanted(error, -1);
    return false;
  }
  writeSelected = false;
  return finishSend(sendto(fd(), buffer, length, MSG_NOSIGNAL, to->raw(), to->length), count, error,
                    "sendto");
}

std::optional<ZEMstring> ZEMsocketDescriptor::getSocketName() {
  return addressText(getsockname, fd(), openMode);
}

std::optional<ZEMstring> ZEMsocketDescriptor::getPeerName() {
  return addressText(getpeername, fd(), openMode);
}

int32_t ZEMsocketDescriptor::getPendingError() {
  const int32_t connectError = connectError_.exchange(0);
  return connectError != 0 ? connectError : orbel::takeSocketError(fd());
}

ZEMunixDomainDescriptor::ZEMunixDomainDescriptor(int64_t number, uint32_t mode, const ZEMstring& path,
                                                 bool ownsPath)
    : ZEMsocketDescriptor(number, mode), socketPath(path), ownsPath_(ownsPath) {
  IOtotalUnixSocketsCreated().atomicAdd(1);
  ORBEL_LOG(ioOut, kLogInfo, "ZEMunixDomain ", socketPath.view());
}

ZEMunixDomainDescriptor::~ZEMunixDomainDescriptor() {
  IOtotalUnixSocketsDeleted().atomicAdd(1);
  ORBEL_LOG(ioOut, kLogInfo, "delete ZEMunixDomain ", socketPath.view());
  if (ownsPath_ && !socketPath.empty()) unlink(socketPath.c_str());
}
