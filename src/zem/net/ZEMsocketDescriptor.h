#pragma once

#include <mutex>

#include "types/system/socket_address.h"
#include "zem/net/ZEMioDescriptor.h"

/// A socket. Writing to a peer that has gone fails with EPIPE and raises no signal.
class ZEMsocketDescriptor : public ZEMioDescriptor {
 public:
  /// Takes over the number. `mode` holds ZEM_OPEN bits.
  ZEMsocketDescriptor(int64_t number, uint32_t mode);
  ~ZEMsocketDescriptor() override;

  bool read(void* buffer, uint64_t length, uint64_t* count, int32_t* error) override;
  bool write(const void* buffer, uint64_t length, uint64_t* count, int32_t* error) override;
  bool writeVector(const iovec* elements, uint32_t elementCount, uint64_t* count, int32_t* error,
                   uint64_t alreadyWritten) override;
  ZEMioEvent* selectForRead(ZEMevent::Handler handler, ZEMthread* waiter) override;
  ZEMioEvent* selectForWrite(ZEMevent::Handler handler, ZEMthread* waiter) override;
  void abandonSelectForRead() override { readSelected = false; }
  void close(uint32_t directions) override;

  /// The new socket is non-blocking and has keep-alive on.
  std::unique_ptr<ZEMioDescriptor> accept(int32_t* error) override;
  bool receiveFrom(void* buffer, uint64_t length, uint64_t* count, ZEMstring* sender,
                   int32_t* error) override;
  bool sendTo(const void* buffer, uint64_t length, uint64_t* count, const ZEMstring& destination,
              int32_t* error) override;
  std::optional<ZEMstring> getSocketName() override;
  std::optional<ZEMstring> getPeerName() override;
  int32_t getPendingError() override;
  bool isOpen() const override { return openDirections != 0; }

  /// Keeps the error of a connect that failed at once, which the system does not, for getPendingError.
  void noteConnectError(int32_t error) { connectError_ = error; }

  const uint32_t openMode;
  std::atomic<uint32_t> openDirections{ZEM_DIRECTION_BOTH};

  // Set by a registration and cleared by the next transfer in that direction.
  std::atomic<bool> readSelected{false};
  std::atomic<bool> writeSelected{false};

 private:
  int fd() const { return static_cast<int>(descriptorNumber); }

  std::atomic<int32_t> connectError_{0};

  /// Keeps one thread from closing the number while another shuts a direction down.
  std::mutex closing_;
};

/// A socket of the unix domain that was opened by its path.
class ZEMunixDomainDescriptor final : public ZEMsocketDescriptor {
 public:
  /// `ownsPath` says that this socket's bind created the path, which then goes with the descriptor.
  ZEMunixDomainDescriptor(int64_t number, uint32_t mode, const ZEMstring& path, bool ownsPath);
  ~ZEMunixDomainDescriptor() override;

  const ZEMstring socketPath;

 private:
  const bool ownsPath_;
};
