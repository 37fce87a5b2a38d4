// Opening log files and their mapped rings.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "utils/base/CircularBufferManager.h"
#include "utils/base/file_names.h"
#include "utils/base/mapped_file.h"
#include "utils/base/unique_fd.h"
#include "utils/logging/logging_api.h"

namespace {

constexpr size_t kFileNameSize = 256;

/// A slot, its allocation record and a share of the region's header.
constexpr uint64_t kBytesPerRingLine = kLogFileSlotSize + sizeof(AllocationRecord) + 64;

/// Creates the ring file anew. Readers find it by the log's name, so one left by an earlier run of the
/// same log is removed first; the new file is created exclusively, so a link planted in its place is
/// never followed, and a name taken again in between leaves the log without a ring file.
orbel::UniqueFd createRingFile(const char* name) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  orbel::UniqueFd file(open(name, kFlags, kNewFileMode));
  if (!file && errno == EEXIST && unlink(name) == 0) file.reset(open(name, kFlags, kNewFileMode));
  return file;
}

/// Creates and maps the ring file beside a log. Empty after a message.
std::span<char> mapRingFile(const char* logName, uint64_t ringSize) {
  const std::string name = std::string(logName) + "aux";
  const orbel::UniqueFd file = createRingFile(name.c_str());
  if (!file) {
    std::fprintf(stderr, "failed to create aux log file: %s", name.c_str());
    return {};
  }
  const uint64_t size = (ringSize / kFillBlockSize + 1) * kFillBlockSize;
  if (const uint64_t written = zeroFillFile(file.get(), size); written < size) {
    std::fprintf(stderr,
                 "Could not initialize log auxmap file %s, only wrote %" PRIu64 " of %" PRIu64 " bytes\n",
                 name.c_str(), written, size);
    return {};
  }
  void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (region == MAP_FAILED) {
    std::fprintf(stderr, "LogManager for %s, mmap failed, errno=%d %s\n", logName, errno,
                 std::strerror(errno));
    return {};
  }
  return {static_cast<char*>(region), size};
}

}  // namespace

std::unique_ptr<LogManager> LogManager::openLogFile(SharedMemoryVariableNode* statistics, const char* name,
                                                    uint32_t stampFlags, uint32_t textFlags,
                                                    LogOption mappedRing, LogOption threadMode,
                                                    uint64_t ringSize, uint64_t reserve,
                                                    const char* directory) {
  if (ringSize == 0) ringSize = logSubsystemSettings.ringLines * kBytesPerRingLine;
  if (ringSize == 0) {
    std::fputs("ERROR:  it appears LogManager::initializeLogSubsystem() has not yet been called.\n", stderr);
    return nullptr;
  }
  ringSize = std::max(ringSize, CircularBufferManager::sizeFor(1, kLogFileSlotSize) + reserve);

  char path[kFileNameSize];
  const bool named =
      buildStampedFileName(path, sizeof path, name, ".log", directory, stampFlags) < sizeof path;
  // A log goes on in the file of its name, but never through a link, which may lead anywhere. Opened
  // without waiting, a named pipe that nobody reads is refused rather than waited for.
  const int descriptor =
      named ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kNewFileMode)
            : -1;
  if (descriptor >= 0) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  if (descriptor < 0) {
    std::fprintf(stderr, "failed to open log file: %s", path);
    return nullptr;
  }

  const std::span<char> mapping =
      mappedRing == LogOption::On ? mapRingFile(path, ringSize) : std::span<char>();
  auto manager = createLogManager(statistics, descriptor, textFlags, threadMode, mapping.data(),
                                  (mapping.empty() ? ringSize : mapping.size()) - reserve);
  if (!mapping.empty()) manager->ring_->setOwnership(BufferRegion::Ownership::Mapping);
  manager->fileName_ = path;
  manager->ownsDescriptor_ = true;
  return manager;
}

LogManager* LogManager::openDefaultLog(const char* name, uint32_t stampFlags,
                                       SharedMemoryVariableNode* statistics) {
  const LogSubsystemSettings& settings = logSubsystemSettings;
  if (name == nullptr) name = settings.programName != nullptr ? settings.programName : "";
  if (statistics == nullptr) statistics = orbel::makeLastingNode(orbel::logStatisticsParent(), name);
  LogManager* manager = openLogFile(statistics, name, stampFlags, settings.textFlags, settings.mappedRing,
                                    settings.threadMode, 0, 0, std::getenv("LOGDIR"))
                            .release();
  if (defaultLogManager == nullptr) defaultLogManager = manager;
  return manager;
}
