#include "utils/reading/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "utils/base/BoundedText.h"
#include "utils/base/mapped_file.h"
#include "utils/logging/log.h"

namespace {

int openFlags(uint32_t mode) {
  switch (mode) {
    case kOpenWrite:
      return O_WRONLY;
    case kOpenAppend:
      return O_WRONLY | O_CREAT | O_APPEND;
    case kOpenCreate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    default:
      return O_RDONLY;
  }
}

/// An empty list has one empty element; a final colon adds none.
std::vector<std::string_view> elementsOf(std::string_view list) {
  std::vector<std::string_view> elements;
  do {
    elements.push_back(list.substr(0, list.find(':')));
    list.remove_prefix(std::min(list.size(), elements.back().size() + 1));
  } while (!list.empty());
  return elements;
}

}  // namespace

int openFileByName(const char* name, uint32_t mode) {
  const std::string_view word = name;
  if (word == "--stdin") return STDIN_FILENO;
  if (word == "--stdout") return STDOUT_FILENO;
  if (word == "--stderr") return STDERR_FILENO;
  const int fd = open(name, openFlags(mode), kNewFileMode);
  if (fd < 0) ORBEL_LOG(ioErr, kLogTrace, "Cannot open file=\"", name, "\"");
  return fd;
}

int closeFile(int fd) { return fd == -1 ? -1 : close(fd); }

int findFileOnPath(std::span<char> output, std::string_view directories, std::string_view names,
                   std::string_view suffixes) {
  for (const std::string_view directory : elementsOf(directories)) {
    const std::string_view slash = directory.empty() || directory.ends_with('/') ? "" : "/";
    for (const std::string_view name : elementsOf(names)) {
      for (const std::string_view suffix : elementsOf(suffixes)) {
        orbel::BoundedText path(output.data(), output.size());
        if ((path << directory << slash << name << suffix).wasCut()) continue;
        ORBEL_LOG(ioErr, kLogTrace, "Test path: \"", output.data(), "\"");
        if (access(output.data(), R_OK) == 0) return static_cast<int>(path.length()) + 1;
      }
    }
  }
  return -1;
}
