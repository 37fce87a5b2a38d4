#include "zem/builtins/descriptor_table.h"

#include <map>

#include "types/system/lock_regions.h"
#include "zem/builtins/arguments.h"

namespace orbel {
namespace {

// Never destroyed: kernel workers may still run at exit.
auto& ioDescriptorTable = *new std::map<uint32_t, std::shared_ptr<OpenDescriptor>>;
uint32_t lastDescriptorID = 0;

}  // namespace

bool OpenDescriptor::select(ZEMioMode mode, ZEMthread* thread) {
  const std::lock_guard lock(closing_);
  return (mode == ZEMioMode::Read ? io->selectForRead(resumeWaitingThread, thread)
                                  : io->selectForWrite(resumeWaitingThread, thread)) != nullptr;
}

void OpenDescriptor::close(uint32_t directions, uint32_t withdrawn) {
  const std::lock_guard lock(closing_);
  closedDirections_ |= directions;
  if (closedDirections_ == ZEM_DIRECTION_BOTH) withdrawn = ZEM_DIRECTION_BOTH;
  if (withdrawn & ZEM_DIRECTION_READ) ZEMremoveSelectEvent(io->descriptorNumber, ZEMioMode::Read);
  if (withdrawn & ZEM_DIRECTION_WRITE) ZEMremoveSelectEvent(io->descriptorNumber, ZEMioMode::Write);
  io->close(directions);
}

uint32_t addIOdescriptor(std::unique_ptr<ZEMioDescriptor> descriptor) {
  auto entry = std::make_shared<OpenDescriptor>(std::move(descriptor));
  const ZEMregionLock lock(ZEM_REGION_IO_DESCRIPTORS);
  ioDescriptorTable[++lastDescriptorID] = std::move(entry);
  return lastDescriptorID;
}

std::shared_ptr<OpenDescriptor> lookupIOdescriptor(const ZEMtype& id, Lookup lookup) {
  const std::optional<int64_t> number = smallInteger(id);
  if (!number) return nullptr;
  const ZEMregionLock lock(ZEM_REGION_IO_DESCRIPTORS);
  const auto found = ioDescriptorTable.find(static_cast<uint32_t>(*number));
  if (found == ioDescriptorTable.end()) return nullptr;
  std::shared_ptr<OpenDescriptor> entry = found->second;
  if (lookup == Lookup::Remove) ioDescriptorTable.erase(found);
  return entry;
}

}  // namespace orbel
