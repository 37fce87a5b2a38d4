#include <array>
#include <cerrno>
#include <vector>

#include "types/values.h"
#include "types/values/ZEMprofileRecord.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"
#include "zem/builtins/QALio.h"
#include "zem/builtins/arguments.h"
#include "zem/builtins/descriptor_table.h"

using namespace orbel;

namespace {

constexpr int64_t kDefaultReadCount = 65536;

// The totals are the bytes by which results were cut, because less came than there was room for.
Immortal<ZEMeventCounter> IOmaxReadBuffer("IOmaxReadBuffer", uint32_t{kDefaultReadCount});
ZEM_DEFINE_COUNTER(IOtruncReadBuffer);
ZEM_DEFINE_COUNTER(IOtruncReadDatagramBuffer);

ZEMstring zeroFilled(int64_t size) {
  return ZEMstring(new ZEMstringStorage(static_cast<size_t>(size), ZEMstringKind::None));
}

ZEMstring cutTo(uint64_t received, ZEMstring buffer, ZEMeventCounter& totalCut) {
  totalCut.atomicAdd(static_cast<uint32_t>(buffer.length() - received));
  buffer->resize(received);
  buffer->classify();
  return buffer;
}

std::optional<int64_t> readCountOf(const ZEMtype& count) {
  const std::optional<int64_t> given = smallInteger(count);
  if (count.isNil() || given == -1) return kDefaultReadCount;
  return given >= 0 ? given : std::nullopt;
}

/// A `bufferSize` of 0 goes through the kernel thread's scratch area, and gives a string of just the right
/// size.
ZEMtype readString(ZEMioDescriptor& io, int64_t count, int64_t bufferSize) {
  thread_local std::vector<char> scratch;
  if (bufferSize == 0) scratch.resize(kDefaultReadCount);
  ZEMstring buffer = zeroFilled(bufferSize);
  uint64_t received = 0;
  int32_t error = 0;
  if (!io.read(bufferSize == 0 ? scratch.data() : buffer->writableData(), count, &received, &error)) {
    if (error != EAGAIN) return kFailureResult;
    ORBEL_LOG(ioErr, kLogWarning, "::readBytes WOULD BLOCK, RETURN NULL STRING");
    return "";
  }
  if (received == 0) return {};
  if (bufferSize == 0) buffer->append({scratch.data(), received});
  return cutTo(received, std::move(buffer), IOtruncReadBuffer());
}

/// The strings from index 1 up to the first gap, or nothing after a warning about one that is no string.
std::optional<std::vector<iovec>> piecesOf(const ZEMarray& strings) {
  constexpr uint64_t kContextShown = 5;
  std::vector<iovec> pieces;
  for (uint64_t i = 1; const ZEMtype* element = strings->find(i); ++i) {
    if (!element->isString()) {
      ORBEL_LOG(ioErr, kLogWarning, "Bad data for writeVectorOfBytes, param ", i, " val=", Shown{*element});
      for (uint64_t k = i - kContextShown; i >= kContextShown && k <= i; ++k) {
        ORBEL_LOG(ioErr, kLogWarning, "  param ", k, " val=", Shown{strings[k]});
      }
      return std::nullopt;
    }
    pieces.push_back({const_cast<char*>(element->asString().data()), element->asString().length()});
  }
  return pieces;
}

int finishWrite(ZEMtype& result, bool succeeded, uint64_t written) {
  return finishWith(result, succeeded ? ZEMtype(written) : ZEMtype(kFailureResult));
}

}  // namespace

int readBytes(ZEMthread*, ZEMtype& result, const ZEMtype& id, const ZEMtype& count,
              const ZEMtype& bufferSize) {
  ORBEL_LOG(ioOut, kLogInfo, "ioID=", Shown{id}, " bytesToRead=", Shown{count},
            " bufferSize=", Shown{bufferSize});
  const std::optional<int64_t> wanted = readCountOf(count);
  int64_t size = smallInteger(bufferSize).value_or(-1);
  if (!smallInteger(id) || size < 0 || !wanted) return finishWith(result, kFailureResult);
  if (*wanted > kDefaultReadCount || (size != 0 && size < *wanted)) size = *wanted;

  if (const auto entry = lookupIOdescriptor(id))
    return finishWith(result, readString(*entry->io, *wanted, size));
  // An ID of -1 is a failed open, which the caller has heard of already.
  if (id.toNumber<int32_t>() != kFailureResult) {
    ORBEL_LOG(ioErr, kLogWarning, "::readBytes, ioDescriptor not defined ", Shown{id});
  }
  return finishWith(result, kFailureResult);
}

int receiveDatagram(ZEMthread*, ZEMtype& result, const ZEMtype& id, const ZEMtype& bufferSize) {
  if (!smallInteger(id)) return finishWith(result, kFailureResult);
  const std::optional<int64_t> size = smallInteger(bufferSize);
  if (!size) {
    ORBEL_LOG(ioErr, kLogWarning, "receiveDatagram, bufferSize not integer ", Shown{bufferSize});
    return finishWith(result, kFailureResult);
  }
  const auto entry = lookupIOdescriptor(id);
  if (!entry) ORBEL_LOG(ioErr, kLogWarning, "receiveDatagram, ioDescriptor not defined ", Shown{id});
  if (!entry || *size < 0) return finishWith(result, kFailureResult);

  ZEMstring buffer = zeroFilled(*size);
  ZEMstring sender;
  uint64_t received = 0;
  if (!entry->io->receiveFrom(buffer->writableData(), *size, &received, &sender, nullptr)) {
    return finishWith(result, kFailureResult);
  }
  return finishWith(result,
                    ZEMarray::of({cutTo(received, std::move(buffer), IOtruncReadDatagramBuffer()), sender}));
}

int writeBytes(ZEMthread*, ZEMtype& result, const ZEMtype& id, const ZEMtype& data) {
  const auto entry = lookupIOdescriptor(id);
  uint64_t written = 0;
  const bool succeeded =
      entry && data.isString() &&
      entry->io->write(data.asString().data(), data.asString().length(), &written, nullptr);
  return finishWrite(result, succeeded, written);
}

int sendDatagram(ZEMthread*, ZEMtype& result, const ZEMtype& id, const ZEMtype& data,
                 const ZEMtype& address) {
  const auto entry = lookupIOdescriptor(id);
  uint64_t sent = 0;
  const bool succeeded =
      entry && data.isString() && address.isString() &&
      entry->io->sendTo(data.asString().data(), data.asString().length(), &sent, address.asString(), nullptr);
  return finishWrite(result, succeeded, sent);
}

int writeVectorOfBytes(ZEMthread*, ZEMtype& result, const ZEMtype& id, const ZEMtype& skip,
                       const ZEMtype& strings) {
  const std::optional<int64_t> skipped = smallInteger(skip);
  if (smallInteger(id) && !skipped)
    ORBEL_LOG(ioErr, kLogWarning, "BAD SKIP OFFSET TYPE FOR writeVectorOfBytes");
  const auto entry = lookupIOdescriptor(id);
  const auto pieces = entry && skipped >= 0 && strings.isArray() ? piecesOf(strings.asArray()) : std::nullopt;
  if (!pieces) return finishWith(result, kFailureResult);

  std::array<iovec, kMaxWriteVectors> remainder;
  const uint32_t remaining = ZEMadvanceWriteVector(*pieces, *skipped, remainder);
  if (remaining == 0) return finishWith(result, 0);
  uint64_t written = 0;
  const bool succeeded = entry->io->writeVector(remainder.data(), remaining, &written, nullptr, 0);
  return finishWrite(result, succeeded, written);
}

int seekToOffset(ZEMthread*, ZEMtype& result, const ZEMtype& id, const ZEMtype& offset) {
  const std::optional<int64_t> position = smallInteger(offset);
  if (!smallInteger(id) || !position) return finishWith(result, kFailureResult);
  const auto entry = lookupIOdescriptor(id);
  if (!entry) ORBEL_LOG(ioErr, kLogWarning, "::seekToOffset, ioDescriptor not defined ", Shown{id});
  return finishWith(result, entry ? entry->io->seek(static_cast<uint64_t>(*position)) : kFailureResult);
}
