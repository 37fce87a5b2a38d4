#include "zem/net/ZEMioDescriptor.h"

#include <array>

#include "types/values/ZEMprofileRecord.h"
#include "utils/base/optional_output.h"

using orbel::setIfWanted;

namespace {

ZEM_DEFINE_COUNTER(IOtotalDescriptorsCreated);
ZEM_DEFINE_COUNTER(IOtotalDescriptorsDeleted);
ZEM_DEFINE_COUNTER(IOtotalEmulatedWriteVectors);

ZEMeventCounter IOmaxVectors("IOmaxVectors", kMaxWriteVectors);

}  // namespace

ZEMioDescriptor::ZEMioDescriptor(int64_t number, Kind descriptorKind)
    : descriptorNumber(number), kind(descriptorKind) {
  IOtotalDescriptorsCreated().atomicAdd(1);
}

ZEMioDescriptor::~ZEMioDescriptor() { IOtotalDescriptorsDeleted().atomicAdd(1); }

bool ZEMioDescriptor::writeVector(const iovec* elements, uint32_t elementCount, uint64_t* count,
                                  int32_t* error, uint64_t alreadyWritten) {
  IOtotalEmulatedWriteVectors().atomicAdd(1);
  std::array<iovec, kMaxWriteVectors> remainder;
  const uint32_t remaining = ZEMadvanceWriteVector({elements, elementCount}, alreadyWritten, remainder);
  setIfWanted(error, 0);
  uint64_t total = 0;
  bool succeeded = false;
  for (const iovec& element : std::span(remainder).first(remaining)) {
    uint64_t written = 0;
    succeeded = write(element.iov_base, element.iov_len, &written, error);
    total += written;
    if (!succeeded || written < element.iov_len) break;
  }
  setIfWanted(count, total);
  return succeeded;
}

std::unique_ptr<ZEMioDescriptor> ZEMioDescriptor::accept(int32_t* error) {
  setIfWanted(error, -1);
  return nullptr;
}

bool ZEMioDescriptor::receiveFrom(void*, uint64_t, uint64_t*, ZEMstring*, int32_t* error) {
  setIfWanted(error, -1);
  return false;
}

bool ZEMioDescriptor::sendTo(const void*, uint64_t, uint64_t*, const ZEMstring&, int32_t* error) {
  setIfWanted(error, -1);
  return false;
}

int32_t ZEMioDescriptor::seek(uint64_t) { return -1; }

std::optional<ZEMstring> ZEMioDescriptor::getSocketName() { return std::nullopt; }

std::optional<ZEMstring> ZEMioDescriptor::getPeerName() { return std::nullopt; }

int32_t ZEMioDescriptor::getPendingError() { return descriptorNumber == -1 ? -1 : 0; }

uint32_t ZEMadvanceWriteVector(std::span<const iovec> elements, uint64_t alreadyWritten,
                               std::span<iovec> remainder) {
  uint32_t count = 0;
  for (const iovec& element : elements) {
    if (count == remainder.size()) break;
    if (element.iov_len <= alreadyWritten) {
      alreadyWritten -= element.iov_len;
    } else {
      remainder[count++] = {static_cast<char*>(element.iov_base) + alreadyWritten,
                            element.iov_len - alreadyWritten};
      alreadyWritten = 0;
    }
  }
  return count;
}
