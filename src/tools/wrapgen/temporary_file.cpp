#include "tools/wrapgen/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "utils/base/unique_fd.h"

namespace wrapgen {

bool TemporaryFile::createUnique(const std::string& stem, std::string_view extension) {
  remove();
  name_ = "/tmp/" + stem + "_XXXXXX." + std::string(extension);
  return adopt(mkostemps(name_.data(), static_cast<int>(extension.size() + 1), O_CLOEXEC));
}

bool TemporaryFile::createNamed(std::string name) {
  remove();
  name_ = std::move(name);
  return adopt(open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
}

bool TemporaryFile::adopt(int fd) {
  orbel::UniqueFd descriptor(fd);
  if (!descriptor) return false;
  owned_ = true;
  stream_.reset(fdopen(fd, "w"));
  return stream_ && descriptor.release() >= 0;
}

bool TemporaryFile::makeExecutable() { return fchmod(fileno(stream_.get()), S_IRWXU) == 0; }

bool TemporaryFile::write(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream_.get()) == text.size();
}

bool TemporaryFile::close() { return std::fclose(stream_.release()) == 0; }

void TemporaryFile::remove() {
  stream_.reset();
  if (std::exchange(owned_, false)) unlink(name_.c_str());
}

}  // namespace wrapgen
