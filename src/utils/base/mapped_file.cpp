#include "utils/base/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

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

}  // namespace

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
  void* mapping = length <= fileSize(file.get())
                      ? mmap(nullptr, length, protection, MAP_SHARED, file.get(), 0)
                      : MAP_FAILED;
  if (mapping == MAP_FAILED) {
    std::fprintf(stderr, "Can not map cache segment \"%s\" for %" PRIu64 " bytes\n", path, length);
    return -1;
  }
  *address = mapping;
  if (size != nullptr) *size = length;
  return file.release();
}

void orbel::reportUnopenedSegment(const char* path) {
  std::fprintf(stderr, "createMappedFile: can't open cache segment \"%s\"\n", path);
}
