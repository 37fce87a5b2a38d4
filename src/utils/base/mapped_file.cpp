#include "utils/base/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "utils/base/round_up.h"
#include "utils/base/unique_fd.h"
#include "utils/base/write_fully.h"

namespace {

int openFlags(uint32_t flags, uint64_t wanted) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer.
  constexpr int kAlways = O_CLOEXEC | O_NONBLOCK;
  if (!(flags & kMapWritable)) return kAlways | O_RDONLY;
  if (wanted == 0) return kAlways | O_RDWR;
  return kAlways | O_RDWR | O_CREAT | (flags & kMapInitialize ? O_EXCL | O_NOFOLLOW : 0);
}

uint64_t fileSize(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

/// Fills or extends the file as the flags ask. Returns the length to map, or 0 after a message.
uint64_t prepareContents(int descriptor, const char* path, uint64_t wanted, uint32_t flags) {
  uint64_t length = wanted;
  if (flags & kMapInitialize) {
    length = zeroFillFile(descriptor, wanted);
  } else if ((flags & kMapWritable) && fileSize(descriptor) < wanted) {
    // Allocating the blocks now turns a full disk into an error rather than a fault on access.
    posix_fallocate(descriptor, 0, static_cast<off_t>(orbel::roundUp(wanted, kFillBlockSize)));
    length = fileSize(descriptor);
  }
  if (length >= wanted) return length;
  std::fprintf(stderr,
               "Could not initialize mapped file \"%s\", only wrote %" PRIu64 " of %" PRIu64 "bytes\n", path,
               length, wanted);
  return 0;
}

/// A mapping that createMappedFile made, for the handler of SIGBUS to name its file: its fields are
/// complete whenever `used` is set.
struct NotedMapping {
  volatile std::sig_atomic_t used = 0;
  uintptr_t start = 0;
  uint64_t length = 0;
  char path[1024] = {};
};

/// The latest mappings; an older one whose place a newer one takes is one that was unmapped, or one that
/// a program of many mappings no longer reads.
NotedMapping notedMappings[16];
std::atomic<unsigned> nextNote{0};

void noteMapping(const void* address, uint64_t length, const char* path) {
  NotedMapping& note = notedMappings[nextNote++ % std::size(notedMappings)];
  note.used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  note.start = reinterpret_cast<uintptr_t>(address);
  note.length = length;
  const size_t pathLength = std::min(std::strlen(path), sizeof note.path - 1);
  std::memcpy(note.path, path, pathLength);
  note.path[pathLength] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  note.used = 1;
}

/// The newest mapping that holds the address.
const NotedMapping* mappingAt(uintptr_t address) {
  const unsigned newest = nextNote.load();
  for (unsigned age = 1; age <= std::size(notedMappings); ++age) {
    const NotedMapping& note = notedMappings[(newest - age) % std::size(notedMappings)];
    if (note.used && address >= note.start && address - note.start < note.length) return &note;
  }
  return nullptr;
}

void writeError(std::string_view text) {
  [[maybe_unused]] const size_t ignored = orbel::writeFully(STDERR_FILENO, text);
}

/// Only what is safe in a signal handler. A fault in no noted mapping ends the process as it would have.
void onBusError(int signalNumber, siginfo_t* info, void*) {
  const NotedMapping* note = mappingAt(reinterpret_cast<uintptr_t>(info->si_addr));
  if (note == nullptr) {
    std::signal(signalNumber, SIG_DFL);
    return;  // The faulting access comes again and meets the default action.
  }
  writeError("ERROR The file \"");
  writeError(note->path);
  writeError("\" was shortened by another program while it was read\n");
  _exit(1);
}

}  // namespace

void orbel::failOnShortenedMappings() {
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

uint64_t zeroFillFile(int descriptor, uint64_t size) {
  static constexpr char kZeros[kFillBlockSize] = {};
  uint64_t total = 0;
  while (total < size) {
    const size_t written = orbel::writeFully(descriptor, {kZeros, sizeof kZeros});
    total += written;
    if (written < sizeof kZeros) break;
  }
  return total;
}

int createMappedFile(void** address, const char* path, uint64_t* size, uint32_t flags) {
  *address = nullptr;
  const uint64_t wanted = size != nullptr ? *size : 0;
  orbel::UniqueFd file(open(path, openFlags(flags, wanted), kNewFileMode));
  if (!file) {
    if (!(flags & kMapInitialize && errno == EEXIST)) orbel::reportUnopenedSegment(path);
    return -1;
  }

  const uint64_t length =
      prepareContents(file.get(), path, wanted != 0 ? wanted : fileSize(file.get()), flags);
  const int protection = PROT_READ | (flags & kMapWritable ? PROT_WRITE : 0);
  const bool fits = length != 0 && length <= fileSize(file.get());
  void* mapping = fits ? mmap(nullptr, length, protection, MAP_SHARED, file.get(), 0) : MAP_FAILED;
  if (mapping == MAP_FAILED) {
    const char* why = length == 0 ? "nothing to map" : !fits ? "the file is shorter" : std::strerror(errno);
    std::fprintf(stderr, "Can not map cache segment \"%s\" for %" PRIu64 " bytes: %s\n", path, length, why);
    return -1;
  }
  *address = mapping;
  noteMapping(mapping, length, path);
  if (size != nullptr) *size = length;
  return file.release();
}

void orbel::reportUnopenedSegment(const char* path) {
  std::fprintf(stderr, "createMappedFile: can't open cache segment \"%s\": %s\n", path, std::strerror(errno));
}
