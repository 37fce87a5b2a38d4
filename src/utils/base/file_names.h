#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Flags of buildStampedFileName.
inline constexpr uint32_t kStampDate = 0x1;
inline constexpr uint32_t kStampProcess = 0x2;
inline constexpr uint32_t kStampTime = 0x4;
inline constexpr uint32_t kStampHost = 0x8;
inline constexpr uint32_t kStampDirectory = 0x10;
inline constexpr uint32_t kStampAll = 0xFFFFFFFF;

/// Writes the chosen parts of "directory/name-20200725_210250-host-42suffix"; the texts may be null.
/// Like snprintf it returns the whole length, so a result of `length` or more means that the name was cut.
[[nodiscard]] size_t buildStampedFileName(char* buffer, size_t length, const char* name, const char* suffix,
                                          const char* directory, uint32_t flags);

/// Resolves symbolic links, "." and "..". A component that does not exist stays as written, unless
/// `strict`. Returns the length, or -1: also beyond the capacity, 2,048 bytes of links or 40 links.
[[nodiscard]] int canonicalizePath(char* buffer, size_t capacity, const char* path, size_t pathLength,
                                   bool strict);

/// Tries the name in each directory with each suffix; both lists are separated by ':' and may be null.
/// Returns the length of the first path that exists and fits the buffer, or -1.
[[nodiscard]] int searchPathForFile(char* buffer, size_t capacity, const char* fileName,
                                    const char* directories, const char* suffixes);

namespace orbel {

/// The text after the last '/' or '\'.
constexpr std::string_view baseNameOf(std::string_view path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

}  // namespace orbel
