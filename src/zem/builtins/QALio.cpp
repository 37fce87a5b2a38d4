// Opening, closing, waiting and asking. The transfers are in QALio_transfers.cpp.
#include "zem/builtins/QALio.h"

#include <sys/socket.h>

#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/builtins/arguments.h"
#include "zem/builtins/descriptor_table.h"
#include "zem/net/schemes.h"
#include "zem/net/socket_options.h"
#include "zem/objects/users.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/exceptions.h"

using namespace orbel;

namespace {

int failWithError(ZEMthread* thread, ZEMtype& result, int32_t error) {
  thread->threadErrorCode = error;
  return finishWith(result, kFailureResult);
}

/// Only stream addresses open non-blocking by themselves, and a receive must not hold a kernel thread.
void unblockUnlessStream(int number) {
  int type = SOCK_STREAM;
  socklen_t size = sizeof type;
  if (getsockopt(number, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type != SOCK_STREAM)
    makeNonBlocking(number);
}

template <typename Question>
int ask(const ZEMtype& id, ZEMtype& result, Question question) {
  const auto entry = lookupIOdescriptor(id);
  return finishWith(result, entry ? ZEMtype(question(*entry->io)) : ZEMtype(kFailureResult));
}

int waitFor(ZEMioMode mode, ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& release) {
  const auto entry = lookupIOdescriptor(id);
  if (!entry) return finishWith(result, kFailureResult);
  if (!entry->select(mode, thread)) return finishWith(result, 0);
  if (numericArgument(release) == 1) thread->releaseObjectHold();
  thread->suspendThread();
  result = 0;
  return ZEM_BUILTIN_SUSPENDED;
}

}  // namespace

int openDescriptor(ZEMthread* thread, ZEMtype& result, const ZEMtype& url) {
  if (!url.isString()) {
    ORBEL_LOG(ioErr, kLogWarning, "bad type on url for open: ", Shown{url});
    return finishWith(result, kFailureResult);
  }
  if (!isPrivilegedThread(thread)) {
    raiseThreadException(thread, "notAuthorized", url.asString());
    return finishWith(result, kFailureResult);
  }
  int32_t error = 0;
  auto descriptor = ZEMopenIOobject(url.asString(), &error);
  if (!descriptor) {
    ORBEL_LOG(ioErr, kLogInfo, "Could not open ", url);
    return failWithError(thread, result, error);
  }
  const int64_t number = descriptor->descriptorNumber;
  unblockUnlessStream(static_cast<int>(number));
  const uint32_t id = addIOdescriptor(std::move(descriptor));
  ORBEL_LOG(ioErr, kLogInfo, "Add descriptor ID=", id, " ioDescriptor=", number);
  return finishWith(result, id);
}

int acceptConnection(ZEMthread* thread, ZEMtype& result, const ZEMtype& id) {
  const auto listener = lookupIOdescriptor(id);
  if (!listener) return finishWith(result, kFailureResult);
  int32_t error = 0;
  auto accepted = listener->io->accept(&error);
  if (!accepted) return failWithError(thread, result, error);
  return finishWith(result, addIOdescriptor(std::move(accepted)));
}

int closeIO(ZEMthread*, ZEMtype& result, const ZEMtype& id, const ZEMtype& flags, const ZEMtype& directions) {
  const uint32_t closing = numericArgument(directions) & ZEM_DIRECTION_BOTH;
  const auto entry = lookupIOdescriptor(id, closing == ZEM_DIRECTION_BOTH ? Lookup::Remove : Lookup::Keep);
  if (!entry) return finishWith(result, kFailureResult);

  const int64_t number = entry->io->descriptorNumber;
  ORBEL_LOG(ioErr, kLogInfo, "closeIO id=", id, " ioHandle=", number, " eventHandle=", number,
            " flags=", Shown{flags});
  entry->close(closing, numericArgument(flags) & closing);
  if (!entry->io->isOpen()) lookupIOdescriptor(id, Lookup::Remove);
  return finishWith(result, 0);
}

int waitForRead(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& release) {
  return waitFor(ZEMioMode::Read, thread, result, id, release);
}

int waitForWrite(ZEMthread* thread, ZEMtype& result, const ZEMtype& id, const ZEMtype& release) {
  return waitFor(ZEMioMode::Write, thread, result, id, release);
}

int getIOhandle(ZEMthread*, ZEMtype& result, const ZEMtype& id) {
  return ask(id, result, [](ZEMioDescriptor& io) { return static_cast<uint64_t>(io.descriptorNumber); });
}

int getLocalAddress(ZEMthread*, ZEMtype& result, const ZEMtype& id) {
  return ask(id, result, [](ZEMioDescriptor& io) { return io.getSocketName().value_or(ZEMstring("")); });
}

int getPeerAddress(ZEMthread*, ZEMtype& result, const ZEMtype& id) {
  return ask(id, result, [](ZEMioDescriptor& io) { return io.getPeerName().value_or(ZEMstring("")); });
}

int getPendingError(ZEMthread*, ZEMtype& result, const ZEMtype& id) {
  return ask(id, result, [](ZEMioDescriptor& io) { return io.getPendingError(); });
}
