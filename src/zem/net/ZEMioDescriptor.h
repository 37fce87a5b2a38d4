#pragma once

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "types/values/ZEMstring.h"
#include "zem/threads/ZEMioEvent.h"

enum ZEMdirection : uint32_t { ZEM_DIRECTION_READ = 1, ZEM_DIRECTION_WRITE = 2, ZEM_DIRECTION_BOTH = 3 };

/// The most elements that one vectored write takes; published as the shared variable IOmaxVectors.
inline constexpr uint32_t kMaxWriteVectors = 1024;

/// An open operating-system descriptor, and the runtime's only way to do I/O on it. Several threads may
/// use one at once, in no particular order.
///
/// Every output argument may be null. An error output receives 0, an errno value, or -1 for a failure
/// that has none. A write that would block is a success of 0 bytes, whereas such a read fails with
/// EAGAIN; a successful read of 0 bytes is the end of the data.
class ZEMioDescriptor {
 public:
  enum class Kind : uint32_t { Socket = 1 };

  ZEMioDescriptor(const ZEMioDescriptor&) = delete;
  ZEMioDescriptor& operator=(const ZEMioDescriptor&) = delete;
  virtual ~ZEMioDescriptor();

  [[nodiscard]] virtual bool read(void* buffer, uint64_t length, uint64_t* count, int32_t* error) = 0;
  [[nodiscard]] virtual bool write(const void* buffer, uint64_t length, uint64_t* count, int32_t* error) = 0;

  /// Writes some of what follows the vector's first `alreadyWritten` bytes. With nothing left to write
  /// it fails with error 0. The default makes one `write` for each element, up to a partial one.
  [[nodiscard]] virtual bool writeVector(const iovec* elements, uint32_t elementCount, uint64_t* count,
                                         int32_t* error, uint64_t alreadyWritten);

  /// Registers with the select wait, which calls `handler` once. The registration is the caller's to
  /// delete, unless the handler returns false. `waiter` is the language thread to end should the
  /// registration be removed, or null.
  ///
  /// Null means that there is nothing to wait for: bytes can be read already, the descriptor is closed,
  /// or it was selected in this direction and has had no transfer since.
  virtual ZEMioEvent* selectForRead(ZEMevent::Handler handler, ZEMthread* waiter) = 0;
  virtual ZEMioEvent* selectForWrite(ZEMevent::Handler handler, ZEMthread* waiter) = 0;

  /// For a caller that withdrew its registration and will not read: allows the next selectForRead.
  virtual void abandonSelectForRead() {}

  /// Shuts ZEMdirection bits down, also for processes that share the descriptor. With the last one the
  /// number is closed.
  virtual void close(uint32_t directions) = 0;

  virtual std::unique_ptr<ZEMioDescriptor> accept(int32_t* error);
  [[nodiscard]] virtual bool receiveFrom(void* buffer, uint64_t length, uint64_t* count, ZEMstring* sender,
                                         int32_t* error);

  /// `destination` is an address text, which is resolved anew on each call.
  [[nodiscard]] virtual bool sendTo(const void* buffer, uint64_t length, uint64_t* count,
                                    const ZEMstring& destination, int32_t* error);

  /// -1 for a descriptor that has no position.
  virtual int32_t seek(uint64_t offset);

  virtual std::optional<ZEMstring> getSocketName();
  virtual std::optional<ZEMstring> getPeerName();

  /// Reads and clears the error of a connect or of an earlier transfer: 0 for none, -1 once closed.
  virtual int32_t getPendingError();

  virtual bool isOpen() const = 0;

  /// -1 once closed, so that a late call cannot reach a number that was given out again.
  std::atomic<int64_t> descriptorNumber;
  const Kind kind;

 protected:
  ZEMioDescriptor(int64_t number, Kind descriptorKind);
};

/// Stores the elements that follow the vector's first `alreadyWritten` bytes, without empty ones and as
/// many as `remainder` holds, and returns their number.
uint32_t ZEMadvanceWriteVector(std::span<const iovec> elements, uint64_t alreadyWritten,
                               std::span<iovec> remainder);
