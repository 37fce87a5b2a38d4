#pragma once

#include <cstdint>
#include <span>
#include <string_view>

/// Modes of openFileByName. Any other value reads as well.
inline constexpr uint32_t kOpenSelectReader = 0;  ///< Lets a reader built by name consult its selectors.
inline constexpr uint32_t kOpenRead = 1;
inline constexpr uint32_t kOpenWrite = 0x10;
inline constexpr uint32_t kOpenAppend = 0x30;
inline constexpr uint32_t kOpenCreate = 0x50;

/// Returns a descriptor, or -1. "--stdin", "--stdout" and "--stderr" give 0, 1 and 2 and open nothing.
[[nodiscard]] int openFileByName(const char* name, uint32_t mode);

/// The result of `close`, or -1 for no descriptor.
int closeFile(int fd);

/// Tries every directory, name and suffix of three lists separated by ':', and leaves the first readable
/// path that fits in `output`. Returns its length with the terminator, or -1.
[[nodiscard]] int findFileOnPath(std::span<char> output, std::string_view directories, std::string_view names,
                                 std::string_view suffixes);
