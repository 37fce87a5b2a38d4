#include "utils/base/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "utils/base/BoundedText.h"
#include "utils/base/LocalDate.h"

namespace {

using orbel::BoundedText;

constexpr size_t kHostNameSize = 128;
constexpr size_t kLinkAreaSize = 2048;
constexpr int kMaxLinks = 40;

std::string_view orEmpty(const char* text) { return text != nullptr ? text : ""; }

std::string shortHostName() {
  char name[kHostNameSize] = {};
  gethostname(name, sizeof name - 1);
  const std::string_view whole(name);
  return std::string(whole.substr(0, whole.find('.')));
}

void stampDateAndTime(BoundedText& out, uint32_t flags) {
  uint8_t time[3];
  const LocalDate& date = *getLocalDate(time);
  char stamp[16];
  if (flags & kStampDate) {
    std::snprintf(stamp, sizeof stamp, "-%4.4u%2.2u%2.2u", date.year, date.month, date.day);
    out << stamp;
  }
  if (flags & kStampTime) {
    std::snprintf(stamp, sizeof stamp, "_%2.2u%2.2u%2.2u", time[0], time[1], time[2]);
    out << stamp;
  }
}

/// The entries of a list, in which a run of separators counts as one. Only the first can be empty.
std::vector<std::string_view> splitList(std::string_view list, char separator) {
  std::vector<std::string_view> entries;
  size_t start = 0;
  do {
    const size_t end = list.find(separator, start);
    entries.push_back(list.substr(start, end - start));
    start = list.find_first_not_of(separator, end);
  } while (start != std::string_view::npos);
  return entries;
}

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && !path.ends_with('/')) path += '/';
  return path.append(name);
}

class LinkResolver {
 public:
  explicit LinkResolver(bool strict) : strict_(strict) {}

  /// Continues the resolved path with another one.
  bool follow(std::string_view path) {
    if (path.starts_with('/')) resolved_.assign(1, '/');
    const auto components = splitList(path, '/');
    return std::all_of(components.begin(), components.end(), [this](auto name) { return enter(name); });
  }

  std::string_view resolved() const { return resolved_; }

 private:
  bool enter(std::string_view name) {
    if (name.empty() || name == ".") return true;
    if (name == ".." && leaveDirectory()) return true;

    resolved_ = joinPath(resolved_, name);
    struct stat status;
    if (lstat(resolved_.c_str(), &status) != 0) return !strict_;
    if (!S_ISLNK(status.st_mode)) return true;

    const auto target = readLink();
    if (!target) return false;
    leaveDirectory();
    return follow(*target);
  }

  /// False where a relative path has no name left to drop.
  bool leaveDirectory() {
    const size_t nameStart = resolved_.rfind('/') + 1;
    if (resolved_.empty() || resolved().substr(nameStart) == "..") return false;
    resolved_.resize(nameStart > 1 ? nameStart - 1 : nameStart);
    return true;
  }

  std::optional<std::string_view> readLink() {
    if (++links_ > kMaxLinks) return std::nullopt;
    char* target = linkArea_ + linkBytes_;
    const ssize_t length = readlink(resolved_.c_str(), target, sizeof linkArea_ - linkBytes_);
    if (length < 0) return std::nullopt;
    linkBytes_ += static_cast<size_t>(length);
    if (linkBytes_ > kLinkAreaSize) return std::nullopt;
    return std::string_view(target, static_cast<size_t>(length));
  }

  bool strict_;
  std::string resolved_;
  char linkArea_[kLinkAreaSize + 1];  // The spare byte shows that a target was cut.
  size_t linkBytes_ = 0;
  int links_ = 0;
};

int copyPath(char* buffer, size_t capacity, std::string_view path) {
  return (BoundedText(buffer, capacity) << path).wasCut() ? -1 : static_cast<int>(path.size());
}

}  // namespace

size_t buildStampedFileName(char* buffer, size_t length, const char* name, const char* suffix,
                            const char* directory, uint32_t flags) {
  BoundedText out(buffer, length);
  if ((flags & kStampDirectory) && !orEmpty(directory).empty()) out << directory << '/';
  out << orEmpty(name);
  stampDateAndTime(out, flags);
  if (flags & kStampHost) out << '-' << shortHostName();
  if (flags & kStampProcess) out << '-' << std::to_string(getpid());
  out << orEmpty(suffix);
  return out.uncutLength();
}

int canonicalizePath(char* buffer, size_t capacity, const char* path, size_t pathLength, bool strict) {
  LinkResolver resolver(strict);
  if (!resolver.follow({path, pathLength})) return -1;
  const bool isWorkingDirectory = resolver.resolved().empty() && pathLength > 0;
  return copyPath(buffer, capacity, isWorkingDirectory ? "." : resolver.resolved());
}

int searchPathForFile(char* buffer, size_t capacity, const char* fileName, const char* directories,
                      const char* suffixes) {
  if (orEmpty(directories).empty()) return -1;
  for (const std::string_view directory : splitList(directories, ':')) {
    for (const std::string_view suffix : splitList(orEmpty(suffixes), ':')) {
      const int length = copyPath(buffer, capacity, joinPath(directory, fileName).append(suffix));
      if (length >= 0 && access(buffer, F_OK) == 0) return length;
    }
  }
  return -1;
}
