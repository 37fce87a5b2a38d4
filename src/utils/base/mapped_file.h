#pragma once

#include <cstdint>

/// Flags of createMappedFile.
inline constexpr uint32_t kMapReadOnly = 0;
inline constexpr uint32_t kMapWritable = 0x1;
/// Creates the file filled with zeros. The name must be free: a file or a link already there, which
/// someone may have planted to have another file overwritten, fails with errno EEXIST and no message.
inline constexpr uint32_t kMapInitialize = 0x2;

/// Files are filled, and so sized, in blocks of this many bytes.
inline constexpr uint64_t kFillBlockSize = 4096;

/// Permissions of the files that we create, before the umask.
inline constexpr unsigned kNewFileMode = 0666;

/// Maps a file shared. `*size` is the length wanted (null or 0: the whole file) and becomes the length
/// mapped. A writable file is created or extended as needed. Returns the descriptor, which the caller
/// closes; or -1 and a null address, after a message on standard error.
[[nodiscard]] int createMappedFile(void** address, const char* path, uint64_t* size, uint32_t flags);

/// Writes whole blocks of zeros until `size` is covered or a write fails. Returns the bytes written.
uint64_t zeroFillFile(int descriptor, uint64_t size);

namespace orbel {

/// The message of createMappedFile for a file that it cannot open.
void reportUnopenedSegment(const char* path);

/// A program that reads files that others write: a read from a mapping of createMappedFile whose file
/// another process has shortened ends the program with a message naming the file and status 1, rather
/// than with SIGBUS.
void failOnShortenedMappings();

}  // namespace orbel
