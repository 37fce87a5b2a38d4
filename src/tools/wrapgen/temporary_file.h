#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace wrapgen {

struct CloseStream {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

/// A file that this process created exclusively, for its owner alone. It is removed with this object
/// unless it is kept. After a failed creation `name` tells what was tried.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { remove(); }

  /// Creates /tmp/STEM_XXXXXX.EXTENSION with a unique text for the six X.
  [[nodiscard]] bool createUnique(const std::string& stem, std::string_view extension);
  [[nodiscard]] bool createNamed(std::string name);
  [[nodiscard]] bool makeExecutable();

  [[nodiscard]] bool write(std::string_view text);
  [[nodiscard]] bool close();

  void keep() { owned_ = false; }
  void remove();

  const std::string& name() const { return name_; }

 private:
  bool adopt(int fd);

  std::string name_;
  Stream stream_;
  bool owned_ = false;
};

}  // namespace wrapgen
