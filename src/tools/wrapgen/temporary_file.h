#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace wrapgen {

struct NotedFile;

struct CloseStream {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

/// A file that this process created exclusively, for its owner alone. It is removed with this object
/// unless it is kept, and by a stop signal even when it is kept. After a failed creation `name` tells what
/// was tried.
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
  NotedFile* note_ = nullptr;  ///< Where the handler of the stop signals finds the file.
};

/// Has every signal whose default ends the process, unless it is ignored, stop a child that `spawnAndWait`
/// runs and remove the temporary files before they end the process; and has a write past the file size limit
/// fail, so that the writer reports it and the files are removed.
void removeTemporaryFilesOnSignals();

/// Runs a program from the search path with the signal dispositions that this process was given, and
/// waits for it. Its status, or -1 with errno set when it could not be started.
int spawnAndWait(const char* const* words);

/// Gives back the signal dispositions that this process was given, before it is replaced.
void restoreSignalsForExec();

}  // namespace wrapgen
