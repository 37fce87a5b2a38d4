#include "utils/base/SharedMemorySegment.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "utils/base/SharedMemoryVariable.h"
#include "utils/base/file_names.h"
#include "utils/base/mapped_file.h"
#include "utils/base/unique_fd.h"

constinit orbel::Immortal<SharedMemorySegment> orbel::processRoot;

namespace {

constexpr uint64_t kGranule = 80;

/// What a block is asked to hold beyond a variable's name and value.
constexpr uint64_t kRecordAllowance = 81;

constexpr size_t kMaxDirectoryLength = 511;
constexpr size_t kFileNameSize = 1024;

/// Names tried for a new segment file: the stamped one, then with ".1" to ".99" before the suffix.
constexpr int kNameAttempts = 100;

std::string segmentDirectory() {
  const char* directory = std::getenv("LOG_DIR");
  return directory != nullptr ? std::string(directory, strnlen(directory, kMaxDirectoryLength)) : ".";
}

/// Null after a message.
void* mapAndClose(const char* path, uint64_t* size, uint32_t flags) {
  void* region;
  const orbel::UniqueFd file(createMappedFile(&region, path, size, flags));
  return region;
}

}  // namespace

std::recursive_mutex& SharedMemorySegment::mutex() {
  static orbel::Immortal<std::recursive_mutex> shared;
  return shared.value;
}

SharedMemorySegment::~SharedMemorySegment() {
  const std::lock_guard lock(mutex());
  for (SharedMemoryVariable* variable : pending_) {
    variable->queued_ = false;
    variable->root_ = nullptr;
  }
}

void* SharedMemorySegment::createSegment(std::string_view componentName, uint64_t* size) {
  if (manager_) {
    std::fprintf(stderr, "Existing segment was already allocated; replacing with component %s\n",
                 std::string(componentName).c_str());
  }
  const std::string baseName(orbel::baseNameOf(componentName));
  const std::string directory = segmentDirectory();
  char path[kFileNameSize];
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string suffix = attempt == 0 ? ".smv" : "." + std::to_string(attempt) + ".smv";
    if (buildStampedFileName(path, sizeof path, baseName.c_str(), suffix.c_str(), directory.c_str(),
                             kStampAll) >= sizeof path) {
      errno = ENAMETOOLONG;
      break;
    }
    // The file is always new, so a name that another process holds, or a link planted in its place,
    // sends us on to the next name.
    void* region = mapAndClose(path, size, kMapWritable | kMapInitialize);
    if (region != nullptr) {
      initialize(region, *size, baseName);
      return region;
    }
    if (errno != EEXIST) return nullptr;
  }
  orbel::reportUnopenedSegment(path);
  return nullptr;
}

void SharedMemorySegment::initialize(void* region, uint64_t size, std::string_view owner) {
  bindTo(std::make_unique<FixedBufferManager>(region, size, kGranule, owner, kSegmentMagic));
}

void SharedMemorySegment::bindTo(std::unique_ptr<FixedBufferManager> manager) {
  const std::lock_guard lock(mutex());
  manager_ = std::move(manager);
  bindPending();
}

bool SharedMemorySegment::addVariable(SharedMemoryVariable* variable) {
  const std::lock_guard lock(mutex());
  variable->leaveQueue();
  variable->root_ = this;
  if (manager_) return bindRecord(variable);
  pending_.push_back(variable);
  variable->queued_ = true;
  return false;
}

void SharedMemorySegment::addVariables(size_t count, SharedMemoryVariable* const* variables) {
  for (size_t i = 0; i < count; ++i) addVariable(variables[i]);
}

bool SharedMemorySegment::hasRecordOf(const SharedMemoryVariable& variable) const {
  const uintptr_t offset =
      reinterpret_cast<uintptr_t>(variable.ownRecord_) - reinterpret_cast<uintptr_t>(manager_->start());
  return variable.bound_ && offset < manager_->size();
}

bool SharedMemorySegment::bindRecord(SharedMemoryVariable* variable) {
  const std::lock_guard lock(mutex());
  const SharedMemoryVariable* parent = variable->parent_;
  // An alias gets no record: nothing would ever read it.
  if (!manager_ || variable->aliasOf_ != nullptr || (parent != nullptr && !hasRecordOf(*parent)))
    return false;

  const std::string& name = variable->name_;
  const AllocationRecord* block = manager_->allocate(name.size() + variable->valueSize_ + kRecordAllowance);
  if (block == nullptr) return false;

  char* data = manager_->start() + block->dataOffset;
  auto* record = reinterpret_cast<VariableRecord*>(data);
  record->fields.blockLength = static_cast<uint32_t>(block->blockLength);
  record->fields.type = variable->type_;
  record->fields.nameLength = static_cast<uint16_t>(name.size() + 1);
  if (parent != nullptr) {
    record->fields.parentOffset = reinterpret_cast<char*>(parent->ownRecord_) - manager_->start();
  }
  std::memcpy(data + VariableRecord::kNameOffset, name.c_str(), name.size() + 1);

  variable->bind(record);
  variable->ownRecord_ = record;
  variable->useRecord(record);
  variable->bound_ = true;
  return true;
}

void SharedMemorySegment::bindPending() {
  const std::lock_guard lock(mutex());
  if (manager_) adoptPending(pending_);
}

SharedMemorySegment::Adopted SharedMemorySegment::adoptPending(PendingList& other) {
  const std::lock_guard lock(mutex());
  if (other.empty()) return Adopted::Nothing;
  for (SharedMemoryVariable* variable : std::exchange(other, {})) {
    variable->queued_ = false;
    addVariable(variable);
  }
  return manager_ ? Adopted::Bound : Adopted::Queued;
}

bool SharedMemorySegment::attach(void* region, uint64_t size) {
  const std::lock_guard lock(mutex());
  manager_ = std::make_unique<FixedBufferManager>(region, size);
  return view().valid();
}

VariableRecord* SharedMemorySegment::nextRecord(orbel::RegionCursor& cursor) const {
  if (!manager_) return nullptr;
  const auto block = view().step(orbel::RegionList::Active, cursor);
  if (!block) return nullptr;
  // A record that claims more room than its block gives would reach into the blocks behind it.
  const uint64_t offset = block->offset + view().recordSize();
  const std::string_view room = view().bytes().substr(offset, block->record.blockLength);
  if (orbel::checkedVariableRecord(room, view().sameOrder()) == nullptr) {
    cursor.state = orbel::RegionCursor::State::BadRecord;
    return nullptr;
  }
  return reinterpret_cast<VariableRecord*>(manager_->start() + offset);
}

void* openMappedSegment(const char* path, uint64_t* size, uint32_t mapFlags, const char* magic) {
  uint64_t length = size != nullptr ? *size : 0;
  void* region = mapAndClose(path, &length, mapFlags);
  if (region == nullptr) return nullptr;

  // A mapping spans whole pages, so even the shortest file has these bytes.
  const char* found = static_cast<const char*>(region);
  constexpr int kMagicSize = sizeof RegionHeader::magic;
  if (magic != nullptr && !(mapFlags & kMapInitialize) && std::strncmp(found, magic, kMagicSize) != 0) {
    std::fprintf(stderr, "File %s does not have correct magic number, wanted=\"%s\" got=\"%.*s\"\n", path,
                 magic, kMagicSize, found);
    munmap(region, length);
    return nullptr;
  }
  if (size != nullptr) *size = length;
  return region;
}
